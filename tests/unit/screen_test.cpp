// SPDX-License-Identifier: MIT
// The screen: the template cell by cell, the title line, the rating bars and
// the scroll meter, all drawn into the emulated console.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.hpp"
#include "screen/panels.hpp"
#include "screen/template.hpp"

namespace psri {
namespace {

// The template, by a few cells named by hand; every cell is checked against
// the golden pictures and text of the rendered screen.
TEST(Template, CellsNamedByHand) {
  Console con;
  painttemplate(con);
  const struct {
    int x, y;
    int character;
    int attribute;
  } cells[] = {
      {1, 1, 218, 0x04},     // ┌ in dark red
      {5, 1, 'G', 0x0C},     // "Game:" in light red
      {52, 1, 'R', 0x0C},    // "Reviewer:"
      {80, 1, 191, 0x04},    // ┐
      {1, 2, 179, 0x04},     // │, the side borders in the two reds
      {1, 4, 179, 0x0C},     //
      {40, 10, ' ', 0x0F},   // the window: blanks in white
      {4, 21, 'F', 0x0B},    // "Funkee Scroll-φ-Meter:"
      {18, 21, 0xED, 0x03},  // φ in cyan
      {27, 21, 222, 0x0F},   // ▐ the meter's left end
      {28, 21, 250, 0x03},   // · the scale
      {32, 21, 249, 0x09},   // ∙ every fifth cell
      {52, 21, 179, 0x0F},   // │ the middle
      {77, 21, 221, 0x0F},   // ▌ the right end
      {3, 23, 'G', 0x0D},    // "Graphics:" in light magenta
      {13, 23, 254, 0x08},   // ■ an empty square, dark grey
      {72, 24, 254, 0x08},   // the last square of Overall
      {75, 23, '<', 0x01},   // <PVL> in blue
      {25, 1, 196, 0x04},    // ─ the top edge, its reds alternating
      {24, 1, 196, 0x0C},    //
      {1, 25, 192, 0x04},    // └
      {80, 25, 217, 0x04},   // ┘
  };
  for (const auto& c : cells) {
    EXPECT_EQ(con.character(c.x, c.y), c.character) << "cell " << c.x << "," << c.y;
    EXPECT_EQ(con.attr(c.x, c.y), c.attribute) << "cell " << c.x << "," << c.y;
  }
}

ReviewHeader named(const std::string& game, const std::string& author) {
  ReviewHeader h;
  std::snprintf(h.gamename.data(), h.gamename.size(), "%s", game.c_str());
  std::snprintf(h.authorname.data(), h.authorname.size(), "%s", author.c_str());
  return h;
}

TEST(TitleLine, NamesOfEachLength) {
  struct Case {
    std::size_t length;
    int lastcolumn;  // the blank after the reviewer name (on row 1 or 2)
    int lastrow;
  };
  const Case cases[] = {{0, 62, 1}, {17, 79, 1}, {18, 80, 1}, {19, 1, 2}, {29, 11, 2}};
  for (const Case& c : cases) {
    Console con;
    painttemplate(con);
    std::string author;
    for (std::size_t i = 0; i < c.length; ++i) author += static_cast<char>('a' + i % 26);
    titleline(con, named("Game", author));
    EXPECT_EQ(con.character(c.lastcolumn, c.lastrow), ' ') << c.length;
    EXPECT_EQ(con.attr(c.lastcolumn, c.lastrow), 0x0C) << c.length;
    if (c.length > 0) {
      EXPECT_EQ(con.character(62, 1), 'a');
    }
    if (c.length <= 17) {
      EXPECT_EQ(con.character(80, 1), 191) << c.length;  // the corner stays
    }
    if (c.length >= 20) {
      EXPECT_EQ(con.character(1, 2), 't') << c.length;  // the 20th byte on the border
    }
    // The game name and its blank; the frame goes on behind them.
    EXPECT_EQ(con.character(11, 1), 'G');
    EXPECT_EQ(con.character(15, 1), ' ');
    EXPECT_EQ(con.attr(15, 1), 0x0C);
    EXPECT_EQ(con.character(16, 1), 196);
    EXPECT_EQ(con.attr(16, 1), 0x04);
  }
}

TEST(TitleLine, EmptyNamesAndControlBytes) {
  Console con;
  painttemplate(con);
  titleline(con, named("", ""));
  EXPECT_EQ(con.character(11, 1), ' ');
  EXPECT_EQ(con.character(12, 1), 196);
  EXPECT_EQ(con.character(62, 1), ' ');

  // A backspace steps back over the name; a line feed moves a row down; a
  // carriage return goes to column 1; "%s" stays itself.
  Console con2;
  painttemplate(con2);
  titleline(con2, named("AB\bC", "%s\n\rZ"));
  EXPECT_EQ(con2.character(11, 1), 'A');
  EXPECT_EQ(con2.character(12, 1), 'C');
  EXPECT_EQ(con2.character(13, 1), ' ');
  EXPECT_EQ(con2.character(62, 1), '%');
  EXPECT_EQ(con2.character(63, 1), 's');
  EXPECT_EQ(con2.character(1, 2), 'Z');
  EXPECT_EQ(con2.character(2, 2), ' ');
}

TEST(RatingBars, WhatEachRatingShows) {
  struct Case {
    double rating;
    const char* bar;  // the 12 columns x-1 .. x+10: '.' untouched, digit = colour hex
    int attribute;    // the current attribute afterwards
  };
  // Untouched: column x-1 is the template's blank, x..x+9 dark-grey squares,
  // x+10 a blank.
  const Case cases[] = {
      {10, ".22AAEECC44.", 0x02},   {9.9, ".22AAEECC47.", 0x07}, {7.5, ".22AAEEC7...", 0x07},
      {7, ".22AAEEC....", 0x02},    {1, ".2..........", 0x02},   {0.5, ".7..........", 0x07},
      {0, "............", 0x0C},    {11, "............", 0x0C},  {-3, "............", 0x0C},
      {-0.5, "7...........", 0x07},
  };
  for (const Case& c : cases) {
    Console con;
    painttemplate(con);
    textcolor(con, 12);  // as the title line leaves it
    ReviewHeader h;
    h.rates = {c.rating, 0, 0, 0, 0, 0};
    drawratings(con, h);
    const std::string bar = c.bar;
    for (int i = 0; i < static_cast<int>(bar.size()); ++i) {
      const int x = 12 + i;
      if (bar[static_cast<std::size_t>(i)] == '.') {
        const int templ = (x >= 13 && x <= 22) ? 254 : ' ';
        EXPECT_EQ(con.character(x, 23), templ) << c.rating << " column " << x;
        EXPECT_EQ(con.attr(x, 23), x >= 13 ? 0x08 : 0x0D) << c.rating << " column " << x;
      } else {
        EXPECT_EQ(con.character(x, 23), 254) << c.rating << " column " << x;
        EXPECT_EQ(con.attr(x, 23),
                  std::stoi(std::string(1, bar[static_cast<std::size_t>(i)]), nullptr, 16))
            << c.rating << " column " << x;
      }
    }
    EXPECT_EQ(con.attribute, c.attribute) << c.rating;
  }
}

TEST(RatingBars, SixBarsInFileOrder) {
  Console con;
  painttemplate(con);
  ReviewHeader h;
  h.rates = {1, 2, 3, 4, 5, 6};
  drawratings(con, h);
  const int places[6][3] = {{13, 23, 1}, {13, 24, 2}, {39, 23, 3},
                            {39, 24, 4}, {63, 23, 5}, {63, 24, 6}};
  for (const auto& p : places) {
    EXPECT_NE(con.attr(p[0] + p[2] - 1, p[1]), 0x08) << p[0] << "," << p[1];
    EXPECT_EQ(con.attr(p[0] + p[2], p[1]), 0x08) << p[0] << "," << p[1];
  }
}

TEST(RatingBars, SquaresOffTheScreenAreNotDrawn) {
  Console con;
  painttemplate(con);
  const Console before = con;
  showdots(con, 80, 5, 3, 1);  // columns 80, 81, 82 and 83
  EXPECT_EQ(con.character(80, 5), 254);
  EXPECT_EQ(con.character(1, 6), before.character(1, 6));
  showdots(con, 0, 5, 0, 1);
  EXPECT_EQ(con.character(80, 4), before.character(80, 4));
  EXPECT_EQ(con.cells, [&] {
    Console c = before;
    c.cells[static_cast<std::size_t>(((5 - 1) * 80 + 79) * 2)] = 254;
    c.cells[static_cast<std::size_t>(((5 - 1) * 80 + 79) * 2 + 1)] = 2;
    return c.cells;
  }());
}

TEST(ScrollMeter, FilledCells) {
  for (int p : {-1, 0, 12, 25, 49, 50}) {
    Console con;
    painttemplate(con);
    const Console before = con;
    scrollbar(con, p, 30);
    for (int k = 1; k <= kMeterCells; ++k) {
      const int x = 27 + k;
      if (k <= p) {
        EXPECT_EQ(con.character(x, 21), 254) << p << " cell " << k;
        EXPECT_EQ(con.attr(x, 21), 0x1E) << p << " cell " << k;
      } else {
        EXPECT_EQ(con.character(x, 21), before.character(x, 21)) << p << " cell " << k;
        EXPECT_EQ(con.attr(x, 21), before.attr(x, 21)) << p << " cell " << k;
      }
    }
    // The end caps and everything else stay.
    for (int x : {27, 77, 78, 1, 80}) EXPECT_EQ(con.attr(x, 21), before.attr(x, 21));
    EXPECT_EQ(con.character(77, 21), 221);
  }
}

TEST(ScrollMeter, Position) {
  struct Case {
    int rows;      // text rows
    int firstrow;  // the first visible row
    int position;
  };
  const Case cases[] = {
      {21, 0, 0},     {21, 1, 25}, {21, 2, 50}, {20, 1, 50}, {119, 0, 0}, {119, 99, 49},
      {119, 100, 50}, {119, 2, 1}, {119, 3, 1}, {19, 0, 0},  // the window holds the whole text:
                                                             // nothing to scroll, the meter stays
                                                             // empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meterposition(c.firstrow * 152, c.rows * 76), c.position)
        << c.rows << " rows from " << c.firstrow;
  }
  // A text shorter than the window: empty at the top, full after a key
  // puts the offset at the (negative) last page.
  for (int rows : {0, 5, 18}) {
    EXPECT_EQ(meterposition(0, rows * 76), 0) << rows;
    EXPECT_EQ(meterposition(2 * rows * 76 - 2888, rows * 76), 50) << rows;
  }
}

}  // namespace
}  // namespace psri
