// SPDX-License-Identifier: MIT
// The emulated console: cprintf's wrapping, scrolling and control bytes,
// textcolor, gotoxy, puttext and clrscr.
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <string>

namespace psri {
namespace {

// The characters of one row, columns from..to, as a string.
std::string rowtext(const Console& con, int y, int from = 1, int to = kColumns) {
  std::string s;
  for (int x = from; x <= to; ++x) s += static_cast<char>(con.character(x, y));
  return s;
}

struct CprintfCase {
  const char* name;
  int startx, starty;
  std::string text;    // printed as data through "%s"
  int endx, endy;      // the cursor afterwards
  int checkx, checky;  // a cell to look at
  char checkchar;
  int bells;
};

class CprintfTest : public ::testing::TestWithParam<CprintfCase> {};

TEST_P(CprintfTest, MovesCursorAndWritesCells) {
  const CprintfCase& c = GetParam();
  Console con;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      con.cells[static_cast<std::size_t>(((y - 1) * kColumns + x - 1) * 2)] =
          static_cast<std::uint8_t>('a' + (y - 1) % 26);  // each row marked by its letter
    }
  }
  gotoxy(con, c.startx, c.starty);
  cputs(con, c.text.data(), c.text.size());
  EXPECT_EQ(con.cursorx, c.endx);
  EXPECT_EQ(con.cursory, c.endy);
  EXPECT_EQ(static_cast<char>(con.character(c.checkx, c.checky)), c.checkchar);
  EXPECT_EQ(con.bells, c.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CprintfTest,
    ::testing::Values(
        CprintfCase{"plain", 5, 3, "XY", 7, 3, 6, 3, 'Y', 0},
        CprintfCase{"wrap_after_column_80", 79, 3, "XYZ", 2, 4, 1, 4, 'Z', 0},
        CprintfCase{"last_column_moves_to_next_row", 80, 3, "X", 1, 4, 80, 3, 'X', 0},
        // Writing past the bottom-right corner scrolls: row 25 keeps the
        // new character, and the old row 2 ('b') is now row 1.
        CprintfCase{"scroll_at_row_25", 80, 25, "XZ", 2, 25, 1, 25, 'Z', 0},
        CprintfCase{"scroll_moves_rows_up", 80, 25, "XZ", 2, 25, 1, 1, 'b', 0},
        CprintfCase{"scrolled_row_is_blank", 80, 25, "XZ", 2, 25, 5, 25, ' ', 0},
        CprintfCase{"bell_writes_nothing", 5, 3, "A\aB", 7, 3, 6, 3, 'B', 1},
        CprintfCase{"backspace_moves_back", 5, 3, "AB\bC", 7, 3, 6, 3, 'C', 0},
        CprintfCase{"backspace_stops_at_column_1", 1, 3, "\b\bA", 2, 3, 1, 3, 'A', 0},
        CprintfCase{"line_feed_keeps_column", 5, 3, "A\nB", 7, 4, 6, 4, 'B', 0},
        CprintfCase{"line_feed_on_row_25_scrolls", 5, 25, "\nB", 6, 25, 5, 25, 'B', 0},
        CprintfCase{"carriage_return_to_column_1", 5, 3, "AB\rC", 2, 3, 1, 3, 'C', 0},
        CprintfCase{"percent_is_data", 5, 3, "%d%s", 9, 3, 5, 3, '%', 0},
        CprintfCase{"other_controls_are_cells", 5, 3, "\x1b\x01", 7, 3, 5, 3, '\x1b', 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cprintf, FormatsAndUsesCurrentAttribute) {
  Console con;
  textcolor(con, 12);
  gotoxy(con, 10, 2);
  EXPECT_EQ(cprintf(con, "%s-%d%c", "ab", 42, 254), 6);
  EXPECT_EQ(rowtext(con, 2, 10, 14), "ab-42");
  EXPECT_EQ(con.character(15, 2), 254);
  for (int x = 10; x <= 15; ++x) EXPECT_EQ(con.attr(x, 2), 12);
  EXPECT_EQ(con.attr(16, 2), kStartAttribute);
}

TEST(Cprintf, LongOutputIsCutNotOverrun) {
  Console con;
  std::string big(5000, 'x');
  cprintf(con, "%s", big.c_str());
  // 1023 characters were written from (1, 1): 12 full rows and 63 cells.
  EXPECT_EQ(con.cursory, 13);
  EXPECT_EQ(con.cursorx, 64);
}

TEST(Textcolor, KeepsBackgroundTakesForegroundAndBlink) {
  struct Case {
    std::uint8_t before;
    int color;
    std::uint8_t after;
  };
  const Case cases[] = {
      {0x07, 12, 0x0C},    // foreground replaced
      {0x17, 12, 0x1C},    // background kept
      {0x87, 12, 0x0C},    // blink cleared
      {0x70, 0x8F, 0xFF},  // blink taken from the colour
      {0x47, 0x7E, 0x4E},  // the colour's background bits are ignored
  };
  for (const Case& c : cases) {
    Console con;
    con.attribute = c.before;
    textcolor(con, c.color);
    EXPECT_EQ(con.attribute, c.after) << int(c.before) << " " << c.color;
  }
}

TEST(Gotoxy, IgnoresPositionsOffTheScreen) {
  Console con;
  gotoxy(con, 40, 12);
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, -5}}) {
    gotoxy(con, x, y);
    EXPECT_EQ(con.cursorx, 40);
    EXPECT_EQ(con.cursory, 12);
  }
  gotoxy(con, 80, 25);
  EXPECT_EQ(con.cursorx, 80);
  EXPECT_EQ(con.cursory, 25);
}

TEST(Puttext, CopiesRectangleRowByRow) {
  Console con;
  std::uint8_t source[3 * 2 * 2];
  for (int i = 0; i < 6; ++i) {
    source[i * 2] = static_cast<std::uint8_t>('A' + i);
    source[i * 2 + 1] = static_cast<std::uint8_t>(0x10 + i);
  }
  gotoxy(con, 7, 7);
  puttext(con, 78, 24, 80, 25, source);
  EXPECT_EQ(rowtext(con, 24, 78, 80), "ABC");
  EXPECT_EQ(rowtext(con, 25, 78, 80), "DEF");
  EXPECT_EQ(con.attr(80, 25), 0x15);
  EXPECT_EQ(con.character(77, 24), ' ');
  EXPECT_EQ(con.character(1, 25), ' ');
  // Neither the cursor nor the attribute is used or moved.
  EXPECT_EQ(con.cursorx, 7);
  EXPECT_EQ(con.attribute, kStartAttribute);
}

TEST(Clrscr, BlanksInCurrentAttributeAndHomesCursor) {
  Console con;
  cprintf(con, "hello");
  con.attribute = 0x1E;
  gotoxy(con, 30, 20);
  clrscr(con);
  EXPECT_EQ(con.cursorx, 1);
  EXPECT_EQ(con.cursory, 1);
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      ASSERT_EQ(con.character(x, y), ' ');
      ASSERT_EQ(con.attr(x, y), 0x1E);
    }
  }
}

TEST(CursorShape, HiddenAndUnderline) {
  Console con;
  EXPECT_TRUE(con.cursorvisible());
  setcursorshape(con, kCursorHiddenStart, kCursorHiddenEnd);
  EXPECT_FALSE(con.cursorvisible());
  setcursorshape(con, kCursorUnderlineStart, kCursorUnderlineEnd);
  EXPECT_TRUE(con.cursorvisible());
}

}  // namespace
}  // namespace psri
