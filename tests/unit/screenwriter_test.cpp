// SPDX-License-Identifier: MIT
// The terminal writer, checked by feeding what it writes into a real
// terminal emulator and reading the cells back.
#include "terminal/screenwriter.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "model.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/keycodes.hpp"
#include "platform/palette.hpp"
#include "reviews.hpp"
#include "vtscreen.hpp"

namespace psri {
namespace {

using test::Rgb;
using test::VtScreen;

Rgb cga(int color) {
  const auto c = palette::kCga[static_cast<std::size_t>(color)];
  return {c.r, c.g, c.b};
}

void setcell(Console& con, int x, int y, std::uint8_t ch, std::uint8_t attr) {
  const auto at = static_cast<std::size_t>(((y - 1) * kColumns + x - 1) * 2);
  con.cells[at] = ch;
  con.cells[at + 1] = attr;
}

// Every cell of the emulator shows the console's glyph and colours (a
// blank's background).
void expectsame(const Console& con, const VtScreen& vt, ColorMode mode) {
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const test::VtCell c = vt.cell(x, y);
      const std::uint8_t ch = con.character(x, y);
      const std::uint8_t attr = con.attr(x, y);
      // An erased cell holds no glyph: it shows as a blank.
      ASSERT_EQ(c.glyph == 0 ? U' ' : c.glyph, cp437::display(ch)) << "cell " << x << "," << y;
      const int fg = attr & 15, bg = (attr >> 4) & 7;
      // A blank shows only its background: its foreground and blink are
      // free for the writer to leave as they are.
      if (cp437::display(ch) == U' ') {
        if (mode == ColorMode::kTrueColor) {
          ASSERT_EQ(c.bg, cga(bg)) << "cell " << x << "," << y;
        } else if (mode == ColorMode::k256) {
          ASSERT_EQ(c.bgindex, palette::k256OfCga[static_cast<std::size_t>(bg)]);
        } else {
          ASSERT_EQ(c.bgindex, palette::kAnsiOfCga[static_cast<std::size_t>(bg)]);
        }
        continue;
      }
      if (mode == ColorMode::kTrueColor) {
        ASSERT_EQ(c.fg, cga(fg)) << "cell " << x << "," << y;
        ASSERT_EQ(c.bg, cga(bg)) << "cell " << x << "," << y;
      } else if (mode == ColorMode::k256) {
        ASSERT_EQ(c.fgindex, palette::k256OfCga[static_cast<std::size_t>(fg)]);
        ASSERT_EQ(c.bgindex, palette::k256OfCga[static_cast<std::size_t>(bg)]);
      } else {
        ASSERT_EQ(c.bgindex, palette::kAnsiOfCga[static_cast<std::size_t>(bg)]);
        if (mode == ColorMode::k16) {
          ASSERT_EQ(c.fgindex, palette::kAnsiOfCga[static_cast<std::size_t>(fg & 7)] + (fg & 8));
        } else {
          ASSERT_EQ(c.fgindex, palette::kAnsiOfCga[static_cast<std::size_t>(fg & 7)]);
          ASSERT_EQ(c.bold, fg >= 8);
        }
      }
      ASSERT_EQ(c.blink, (attr & 0x80) != 0) << "cell " << x << "," << y;
    }
  }
}

struct WriterCase {
  ColorMode mode;
  bool erase;  // the terminal erases in the current background
};

class WriterModes : public ::testing::TestWithParam<WriterCase> {};

std::string writercasename(const ::testing::TestParamInfo<WriterCase>& info) {
  const char* names[] = {"truecolor", "c256", "c16", "c8", "none"};
  return std::string(names[static_cast<int>(info.param.mode)]) +
         (info.param.erase ? "_erasing" : "");
}

// Random screens with runs of blanks, and random small changes: after every
// update the emulator shows exactly the console.
TEST_P(WriterModes, TerminalMatchesConsoleAfterEveryUpdate) {
  const ColorMode mode = GetParam().mode;
  std::mt19937 rng(1234);
  Console con;
  WriterCaps caps;
  caps.mode = mode;
  caps.erase = GetParam().erase;
  ScreenWriter writer(caps);
  VtScreen vt(kRows, kColumns);
  OutputBuffer out;
  const auto randomcell = [&] {
    // A third of the cells blank (0, 32 or 255) in one of two backgrounds.
    const auto r = rng();
    if (r % 3 == 0) {
      const std::uint8_t blanks[] = {0, 32, 255};
      return std::pair<std::uint8_t, std::uint8_t>(
          blanks[r / 3 % 3], static_cast<std::uint8_t>((r / 9 % 2) << 4 | (r / 18 % 16)));
    }
    return std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(rng()),
                                                 static_cast<std::uint8_t>(rng()));
  };
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const auto [ch, attr] = randomcell();
      setcell(con, x, y, ch, attr);
    }
  }
  for (int y = 5; y <= 9; ++y) {
    for (int x = 20; x <= 80; ++x) setcell(con, x, y, ' ', 0x17);  // long blank runs
  }
  for (int round = 0; round < 40; ++round) {
    out.clear();
    writer.update(con, out);
    vt.feed(out.view());
    expectsame(con, vt, mode);
    const int changes = static_cast<int>(rng() % 60);
    for (int i = 0; i < changes; ++i) {
      const auto [ch, attr] = randomcell();
      setcell(con, 1 + static_cast<int>(rng() % kColumns), 1 + static_cast<int>(rng() % kRows), ch,
              attr);
    }
    if (round % 5 == 0) {
      const int y = 1 + static_cast<int>(rng() % kRows);
      for (int x = 1 + static_cast<int>(rng() % 40); x <= kColumns; ++x) {
        setcell(con, x, y, ' ', static_cast<std::uint8_t>(rng() % 8 << 4));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, WriterModes,
    ::testing::Values(WriterCase{ColorMode::kTrueColor, false}, WriterCase{ColorMode::k256, false},
                      WriterCase{ColorMode::k16, false}, WriterCase{ColorMode::k8, false},
                      WriterCase{ColorMode::kTrueColor, true}, WriterCase{ColorMode::k256, true},
                      WriterCase{ColorMode::k16, true}, WriterCase{ColorMode::k8, true}),
    writercasename);

// The 256-colour entries chosen for the CGA colours, checked against the
// xterm cube (0, 95, 135, ... 255) and grey ramp (8, 18, ... 238).
TEST(Palette, NearestOf256) {
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(palette::k256OfCga[static_cast<std::size_t>(i)], expected[i]) << i;
}

// Scrolling a band of rows: random shifts of rows 2-20 with random changes
// on top, and a frame whose side cells change colour from row to row and
// stay in place, so that no row comes back whole. The emulator still shows
// exactly the console, and the band is scrolled rather than drawn again.
//
// terminfo leaves the cursor undefined after a margin change; strict, the
// model of a terminal that leaves it somewhere else after each one.
std::string strictmargins(std::string_view out) {
  std::string model;
  for (std::size_t i = 0; i < out.size(); ++i) {
    model += out[i];
    if (out[i] != '\x1b' || i + 1 >= out.size() || out[i + 1] != '[') continue;
    std::size_t end = i + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    if (end < out.size() && out[end] == 'r') {
      model.append(out.substr(i + 1, end - i));
      model += "\x1b[13;40H";  // CUP: the cursor lands elsewhere
      i = end;
    }
  }
  return model;
}

class ScrollRegion : public ::testing::TestWithParam<bool> {};

TEST_P(ScrollRegion, IsExact) {
  const bool strict = GetParam();
  std::mt19937 rng(99);
  Console con;
  ScreenWriter writer(ColorMode::kTrueColor);
  writer.setscrollrows(2, 20);
  VtScreen vt(kRows, kColumns + 10);  // wider than the screen, as many terminals are
  OutputBuffer out;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      setcell(con, x, y, static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
    }
  }
  int scrolls = 0;
  for (int round = 0; round < 60; ++round) {
    out.clear();
    writer.update(con, out);
    vt.feed(strict ? strictmargins(out.view()) : std::string(out.view()));
    scrolls += std::string(out.view()).find("\x1b[2;20r") != std::string::npos ? 1 : 0;
    expectsame(con, vt, ColorMode::kTrueColor);
    for (int x = kColumns + 1; x <= kColumns + 10; ++x) {
      ASSERT_TRUE(vt.cell(x, 20).bgdefault) << "beyond the screen";
    }
    // Shift rows 2-20 by -3..3, then change a few cells anywhere.
    const int shift = static_cast<int>(rng() % 7) - 3;
    Console next = con;
    for (int y = 2; y <= 20; ++y) {
      const int from = y + shift;
      for (int x = 1; x <= kColumns; ++x) {
        if (from >= 2 && from <= 20) {
          setcell(next, x, y, con.character(x, from), con.attr(x, from));
        } else {
          setcell(next, x, y, static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
        }
      }
    }
    for (int y = 2; y <= 20; ++y) {
      const auto side = static_cast<std::uint8_t>(1 + y % 15);  // no two rows alike
      setcell(next, 1, y, 0xB3, side);
      setcell(next, kColumns, y, 0xB3, side);
    }
    for (int i = 0; i < 10; ++i) {
      setcell(next, 1 + static_cast<int>(rng() % kColumns), 1 + static_cast<int>(rng() % kRows),
              static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
    }
    con = next;
  }
  EXPECT_GT(scrolls, 20);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScrollRegion, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "strict" : "xterm"; });

TEST(ScreenWriter, NothingChangedWritesNothing) {
  Console con;
  ScreenWriter writer(ColorMode::kTrueColor);
  OutputBuffer out;
  writer.update(con, out);
  EXPECT_GT(out.size(), 2000u);
  out.clear();
  writer.update(con, out);
  EXPECT_EQ(out.size(), 0u);
}

TEST(ScreenWriter, OneChangedCellIsOneMoveOneColorOneGlyph) {
  Console con;
  ScreenWriter writer(ColorMode::kTrueColor);
  OutputBuffer out;
  setcursorshape(con, kCursorHiddenStart, kCursorHiddenEnd);
  writer.update(con, out);
  out.clear();
  setcell(con, 40, 12, 'X', 0x07);
  writer.update(con, out);
  EXPECT_EQ(std::string(out.view()), "\x1b[12;40HX");
}

TEST(ScreenWriter, NoCellByteReachesTheTerminalAsAControl) {
  Console con;
  for (int i = 0; i < kCells; ++i) {
    con.cells[static_cast<std::size_t>(i * 2)] = static_cast<std::uint8_t>(i);
    con.cells[static_cast<std::size_t>(i * 2 + 1)] = 0x07;
  }
  ScreenWriter writer(ColorMode::k16);
  OutputBuffer out;
  writer.update(con, out);
  const std::string_view s = out.view();
  // Besides our own CSI sequences and the CR and LF of cursor moves, only
  // glyphs: one UTF-8 character for each of the cells, none of them a control.
  int glyphs = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1b) {
      // ESC [ parameters final.
      ASSERT_LT(i + 1, s.size());
      ASSERT_EQ(s[i + 1], '[') << "at " << i;
      i += 2;
      while (i < s.size() && (s[i] < 0x40 || s[i] > 0x7e)) ++i;
      continue;
    }
    if (b == '\r' || b == '\n') continue;
    ASSERT_TRUE(b >= 0x20 && b != 0x7f) << "control byte " << int(b) << " at " << i;
    if ((b & 0xc0) != 0x80) ++glyphs;
  }
  EXPECT_EQ(glyphs, kCells);
}

TEST(ScreenWriter, ColorSequencesPerMode) {
  struct Case {
    ColorMode mode;
    std::uint8_t attr;
    const char* sgr;  // what a first cell in that attribute is preceded by
  };
  const Case cases[] = {
      {ColorMode::kTrueColor, 0x06, "\x1b[38;2;170;85;0;48;2;0;0;0;25m"},  // brown is #AA5500
      {ColorMode::k256, 0x06, "\x1b[38;5;130;48;5;16;25m"},
      {ColorMode::k16, 0x14, "\x1b[31;44;25m"},   // red on blue: ANSI swaps them
      {ColorMode::k16, 0x0C, "\x1b[91;40;25m"},   // light red as a bright colour
      {ColorMode::k8, 0x0C, "\x1b[1;31;40;25m"},  // light red as bold red
      {ColorMode::k8, 0x84, "\x1b[22;31;40;5m"},  // blinking red
  };
  for (const Case& c : cases) {
    Console con;
    setcursorshape(con, kCursorHiddenStart, kCursorHiddenEnd);
    for (std::size_t i = 1; i < con.cells.size(); i += 2) con.cells[i] = c.attr;
    ScreenWriter writer(c.mode);
    OutputBuffer out;
    writer.update(con, out);
    const std::string expected = std::string("\x1b[0m\x1b[H\x1b[2J\x1b[?25l") + c.sgr + " ";
    EXPECT_EQ(std::string(out.view().substr(0, expected.size())), expected)
        << "attribute " << int(c.attr);
  }
}

TEST(ScreenWriter, CursorAndBell) {
  Console con;
  ScreenWriter writer(ColorMode::kTrueColor);
  VtScreen vt(kRows, kColumns);
  OutputBuffer out;
  gotoxy(con, 30, 10);
  writer.update(con, out);
  vt.feed(out.view());
  EXPECT_TRUE(vt.cursorvisible());
  EXPECT_EQ(vt.cursorx(), 30);
  EXPECT_EQ(vt.cursory(), 10);

  setcursorshape(con, kCursorHiddenStart, kCursorHiddenEnd);
  cprintf(con, "\a");
  out.clear();
  writer.update(con, out);
  vt.feed(out.view());
  EXPECT_FALSE(vt.cursorvisible());
  EXPECT_EQ(vt.bells(), 1);
}

}  // namespace
}  // namespace psri

namespace psri {
namespace {

// The sample's first screen, drawn by a writer for an xterm-like terminal
// (erasing in the current background, the text window as the scroll band);
// then the bytes of one key's two codes.
std::size_t keybytes(ColorMode mode, std::uint8_t scancode) {
  std::ifstream in(PSRI_SAMPLE, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto model = test::firstview(test::repeatedrows(file, 100));
  WriterCaps caps;
  caps.mode = mode;
  caps.erase = true;
  static ScreenWriter writer(caps);
  writer = ScreenWriter(caps);
  writer.setscrollrows(kWindowTop, kWindowBottom);
  static OutputBuffer out;
  out.clear();
  writer.update(model->view.con, out);
  std::size_t bytes = 0;
  for (const std::uint8_t code : {std::uint8_t{0}, scancode}) {
    model->key(code);
    out.clear();
    writer.update(model->view.con, out);
    bytes += out.size();
  }
  return bytes;
}

// What a key costs today, as budgets: drawing the rows a scroll brings in,
// the frame's edge cells grouped by colour, short gaps written again rather
// than moved across. A change that sends more for any of them fails here.
TEST(ScreenWriter, ByteBudgetsForKeys) {
  const struct {
    const char* name;
    ColorMode mode;
    std::uint8_t scancode;
    std::size_t budget;
  } cases[] = {
      {"down_truecolor", ColorMode::kTrueColor, scan::kDown, 388},
      {"down_256", ColorMode::k256, scan::kDown, 338},
      {"pgdn_truecolor", ColorMode::kTrueColor, scan::kPgDn, 2945},
      {"pgdn_256", ColorMode::k256, scan::kPgDn, 2290},
  };
  for (const auto& c : cases) {
    const std::size_t bytes = keybytes(c.mode, c.scancode);
    EXPECT_LE(bytes, c.budget) << c.name;
  }
}

// The cost of a shift, weighed alone: a band that shows what the terminal
// shows costs nothing in place, and after a scroll of the text the true
// shift costs less than drawing in place or a wrong shift.
TEST(ScrollPlanning, ShiftCost) {
  Console was;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      setcell(was, x, y, static_cast<std::uint8_t>('A' + (x * 7 + y * 13) % 26),
              static_cast<std::uint8_t>(1 + (x + y) % 15));
    }
  }
  ScreenWriter::ScrollBand band{2, 20, 1};
  Console now = was;
  for (int y = band.top; y < band.bottom; ++y) {  // up a row, the edges kept
    for (int x = 2; x < kColumns; ++x) {
      setcell(now, x, y, was.character(x, y + 1), was.attr(x, y + 1));
    }
  }
  RowHashes washash{}, nowhash{};
  for (int y = 1; y <= kRows; ++y) {
    washash[static_cast<std::size_t>(y)] = innerhash(was.cells.data() + (y - 1) * 160, band.edge);
    nowhash[static_cast<std::size_t>(y)] = innerhash(now.cells.data() + (y - 1) * 160, band.edge);
  }
  const ScrollFrames same{
      was.cells.data(), was.cells.data(), washash, washash, band, utf8glyphs(), 12};
  EXPECT_EQ(shiftcost(same, 0, ~0u), 0u);
  const ScrollFrames moved{
      now.cells.data(), was.cells.data(), nowhash, washash, band, utf8glyphs(), 12};
  const unsigned right = shiftcost(moved, 1, ~0u);
  EXPECT_LT(right, shiftcost(moved, 0, ~0u));
  EXPECT_LT(right, shiftcost(moved, 2, ~0u));
  EXPECT_LT(right, shiftcost(moved, -1, ~0u));
  EXPECT_GT(right, 0u);  // the row brought in at the bottom is drawn
  EXPECT_LT(shiftcost(moved, 0, right), shiftcost(moved, 0, ~0u));  // stops past the limit
}

}  // namespace
}  // namespace psri
