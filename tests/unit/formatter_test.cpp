// SPDX-License-Identifier: MIT
// The text formatter: cells, colours, line breaks, trailing cells, the cut
// to whole rows and the buffer's capacity.
#include "layout/formatter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"
#include "review/header.hpp"

namespace psri {
namespace {

struct Laid {
  FormBuffer form;
  std::int32_t revlength = 0;  // before the cut
  std::int32_t cut = 0;        // after it
  FormatStats stats;

  [[nodiscard]] int ch(int cell) const { return form.formdat()[cell * 2]; }
  [[nodiscard]] int attr(int cell) const { return form.formdat()[cell * 2 + 1]; }
};

ReviewHeader colors() {
  ReviewHeader h;
  h.capscolor = 14;
  h.lowcasecolor = 7;
  h.numcolor = 10;
  h.miscolor = 3;
  return h;
}

// The formatter sees the text as the rest of a file after its header.
void lay(const std::string& text, Laid& out, const ReviewHeader& header = colors()) {
  const std::int16_t h = dos::openmemory(text);
  out.revlength = static_cast<std::int32_t>(text.size());
  out.stats = formattext(h, textcolors(header), out.form.formdat(), out.revlength);
  out.cut = out.revlength;
  cuttorows(out.cut);
  dos::close(h);
}

// The worked example: "Hi 5!" CR LF "Ok" CR LF.
TEST(Formatter, WorkedExample) {
  static Laid l;
  lay("Hi 5!\r\nOk\r\n", l);
  EXPECT_EQ(l.revlength, 154);
  EXPECT_EQ(l.cut, 152);
  const int cells[][3] = {{0, 72, 14},  {1, 105, 7},  {2, 32, 3},  {3, 53, 10}, {4, 33, 3},
                          {76, 79, 14}, {77, 107, 7}, {152, 0, 3}, {153, 0, 3}, {154, 0, 3}};
  for (const auto& c : cells) {
    EXPECT_EQ(l.ch(c[0]), c[1]) << "cell " << c[0];
    EXPECT_EQ(l.attr(c[0]), c[2]) << "cell " << c[0];
  }
  for (int cell = 5; cell <= 74; ++cell) ASSERT_EQ(l.ch(cell) * 256 + l.attr(cell), 32 * 256);
  for (int cell = 78; cell <= 150; ++cell) ASSERT_EQ(l.ch(cell) * 256 + l.attr(cell), 32 * 256);
  for (int cell : {75, 151, 155, 156, 7999}) {
    EXPECT_EQ(l.ch(cell), 0) << cell;
    EXPECT_EQ(l.attr(cell), 0) << cell;
  }
}

TEST(Formatter, Cases) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t revlength;  // before the cut
    std::int32_t cut;
    std::vector<std::array<int, 3>> cells;  // cell, character, attribute
    std::vector<int> breaks;                // the rows a line break ended
  };
  const std::string line75(75, 'a');
  const std::string line76(76, 'b');
  std::string breaks76;
  std::vector<int> rows76;
  for (int i = 0; i < 76; ++i) {
    breaks76 += "\r\n";
    rows76.push_back(i);
  }
  const Case cases[] = {
      {"empty", "", 0, 0, {{0, 0, 3}, {1, 0, 0}}, {}},
      {"short_without_break", "abc", 3, 0, {{2, 'c', 7}, {3, 0, 3}, {4, 0, 0}}, {}},
      // The CR lands in column 76: no blank, it stays a CR with attribute 0.
      {"line_of_75", line75 + "\r\nX", 78, 76, {{74, 'a', 7}, {75, 13, 0}, {76, 'X', 14}}, {0}},
      // The CR lands in column 1 of the next row and blanks it: an empty row.
      {"line_of_76",
       line76 + "\r\nX",
       154,
       152,
       {{75, 'b', 7}, {76, 32, 0}, {150, 32, 0}, {151, 0, 0}, {152, 'X', 14}},
       {1}},
      {"cr_last_byte", "ab\r", 76, 76, {{2, 32, 0}, {74, 32, 0}, {75, 0, 0}, {76, 0, 3}}, {0}},
      // The byte after a CR is skipped whatever it is.
      {"cr_then_letter", "a\rXb", 78, 76, {{0, 'a', 7}, {76, 'b', 7}, {77, 0, 3}}, {0}},
      {"cr_cr_lf", "a\r\r\nz", 79, 76, {{76, 10, 3}, {77, 'z', 7}}, {0}},
      {"lone_lf_tab_26_0",
       std::string("\n\t\x1a\0!", 5),
       5,
       0,
       {{0, 10, 3}, {1, 9, 3}, {2, 26, 3}, {3, 0, 3}, {4, '!', 3}},
       {}},
      {"high_bytes", "\x80\xff\xb3", 3, 0, {{0, 0x80, 3}, {1, 0xff, 3}, {2, 0xb3, 3}}, {}},
      // A last line without CR LF: inside the cut only when its cells and
      // the line breaks reach 76.
      {"last_line_outside_cut", "Hi 5!\r\nOk", 79, 76, {{76, 'O', 14}, {78, 0, 3}}, {0}},
      {"last_line_inside_cut",
       "x\r\n" + std::string(75, 'y'),
       152,
       152,
       {{76, 'y', 7}, {150, 'y', 7}, {151, 0, 3}, {152, 0, 3}},
       {0}},
      // 76 empty lines: 76 rows of blanks and one more row of trailing cells.
      {"breaks_76",
       breaks76,
       76 * 2 + 76 * 75,
       77 * 76,
       {{0, 32, 0}, {75 * 76, 32, 0}, {76 * 76, 0, 3}, {76 * 76 + 75, 0, 3}, {77 * 76, 0, 3}},
       rows76},
  };
  for (const Case& c : cases) {
    static Laid l;
    l = Laid{};
    lay(c.text, l);
    EXPECT_EQ(l.revlength, c.revlength) << c.name;
    EXPECT_EQ(l.cut, c.cut) << c.name;
    for (const auto& cell : c.cells) {
      EXPECT_EQ(l.ch(cell[0]), cell[1]) << c.name << " cell " << cell[0];
      EXPECT_EQ(l.attr(cell[0]), cell[2]) << c.name << " cell " << cell[0];
    }
    std::vector<int> breaks;
    for (int row = 0; row <= kMaxRows; ++row) {
      if (l.stats.breaks.test(static_cast<std::size_t>(row))) breaks.push_back(row);
    }
    EXPECT_EQ(breaks, c.breaks) << c.name;
  }
}

TEST(Formatter, ColorSettingsAreWholeAttributes) {
  ReviewHeader h = colors();
  h.capscolor = 30;     // yellow on blue
  h.lowcasecolor = -1;  // 255
  h.numcolor = 0x1F0;   // only the low 8 bits count
  static Laid l;
  lay("Aa1", l, h);
  EXPECT_EQ(l.attr(0), 0x1E);
  EXPECT_EQ(l.attr(1), 0xFF);
  EXPECT_EQ(l.attr(2), 0xF0);
}

// Each class's first and last byte, and the bytes just outside it.
TEST(Formatter, ClassBoundaries) {
  const ReviewHeader h = colors();
  struct Case {
    std::uint8_t byte;
    std::int16_t color;
  };
  const Case cases[] = {
      {'/', h.miscolor},  {'0', h.numcolor},     {'9', h.numcolor},     {':', h.miscolor},
      {'@', h.miscolor},  {'A', h.capscolor},    {'Z', h.capscolor},    {'[', h.miscolor},
      {'`', h.miscolor},  {'a', h.lowcasecolor}, {'z', h.lowcasecolor}, {'{', h.miscolor},
      {0x80, h.miscolor}, {0xFF, h.miscolor},    {0x01, h.miscolor},
  };
  for (const Case& c : cases) {
    static Laid l;
    lay(std::string(1, static_cast<char>(c.byte)), l, h);
    EXPECT_EQ(l.attr(0), c.color) << "byte " << int(c.byte);
  }
}

// Rows of 75 letters and CR LF: each is one row of 76 cells.
std::string rows(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(75, static_cast<char>('a' + i % 26)) + "\r\n";
  return text;
}

TEST(Formatter, Capacity) {
  struct Case {
    int rows;
    std::int32_t revlength;  // before the cut
    std::int32_t cut;
    bool textcut;  // text was left unread
  };
  // Each row's LF counts in the length but takes no cell, so 76 rows add a
  // row of trailing cells. Up to 8000 cells the text fits; past them it is
  // cut to the 105 whole rows the buffer holds.
  const Case cases[] = {
      {100, 7700, 101 * 76, false},
      {103, 7931, 104 * 76, false},
      {104, 8000, 105 * 76, false},  // all of its text fits; only trailing cells are lost
      {5000, 8000, 105 * 76, true}};
  for (const Case& c : cases) {
    static Laid l;
    l = Laid{};
    lay(rows(c.rows), l);
    EXPECT_EQ(l.revlength, c.revlength) << c.rows;
    EXPECT_EQ(l.cut, c.cut) << c.rows;
    EXPECT_EQ(l.stats.cut, c.textcut) << c.rows;
    EXPECT_EQ(l.ch(99 * 76), 'a' + 99 % 26) << c.rows;
    if (c.rows > 103) {
      EXPECT_EQ(l.ch(103 * 76), 'a' + 103 % 26) << c.rows;
    }
  }
  // A text of line breaks only, far over the capacity, writes nothing past
  // the buffer either (the sanitizer build checks the writes).
  static Laid l;
  l = Laid{};
  std::string breaks;
  for (int i = 0; i < 20000; ++i) breaks += "\r\n";
  lay(breaks, l);
  EXPECT_EQ(l.cut, 105 * 76);
}

}  // namespace
}  // namespace psri
