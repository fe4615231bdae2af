// SPDX-License-Identifier: MIT
// The screen: the template cell by cell, the title line, the rating bars and
// the scroll meter, all drawn into the emulated console.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/console.hpp"
#include "screen/panels.hpp"
#include "screen/template.hpp"

namespace psri {
namespace {

// "from-to:hex from-to:hex ..." as the template's colour tables read.
void expectattributes(const Console& con, int row, const std::string& ranges) {
  std::istringstream in(ranges);
  std::string item;
  int next = 1;
  while (in >> item) {
    int from = 0, to = 0;
    unsigned attr = 0;
    if (std::sscanf(item.c_str(), "%d-%d:%x", &from, &to, &attr) != 3) {
      ASSERT_EQ(std::sscanf(item.c_str(), "%d:%x", &from, &attr), 2) << item;
      to = from;
    }
    ASSERT_EQ(from, next) << "row " << row << " " << item;
    for (int x = from; x <= to; ++x) {
      EXPECT_EQ(con.attr(x, row), attr) << "row " << row << " column " << x;
    }
    next = to + 1;
  }
  EXPECT_EQ(next, 81) << "row " << row;
}

// "from-to:c" fills columns with character c; "from:"text"" places a text.
struct Chars {
  int row, from, to;
  int character;  // when text is empty
  std::string text;
};

TEST(Template, CharactersAsDrawn) {
  Console con;
  painttemplate(con);
  const Chars table[] = {
      {1, 1, 1, 218, ""},
      {1, 2, 3, 196, ""},
      {1, 4, 4, ' ', ""},
      {1, 5, 9, 0, "Game:"},
      {1, 10, 10, ' ', ""},
      {1, 11, 50, 196, ""},
      {1, 51, 51, ' ', ""},
      {1, 52, 60, 0, "Reviewer:"},
      {1, 61, 61, ' ', ""},
      {1, 62, 79, 196, ""},
      {1, 80, 80, 191, ""},
      {21, 1, 1, 179, ""},
      {21, 2, 3, ' ', ""},
      {21, 4, 25, 0, "Funkee Scroll-\xed-Meter:"},
      {21, 26, 26, ' ', ""},
      {21, 27, 27, 222, ""},
      {21, 77, 77, 221, ""},
      {21, 78, 79, ' ', ""},
      {21, 80, 80, 179, ""},
      {22, 1, 1, 179, ""},
      {22, 2, 79, 196, ""},
      {22, 80, 80, 179, ""},
      {23, 1, 1, 179, ""},
      {23, 2, 2, ' ', ""},
      {23, 3, 11, 0, "Graphics:"},
      {23, 12, 12, ' ', ""},
      {23, 13, 22, 254, ""},
      {23, 23, 25, ' ', ""},
      {23, 26, 37, 0, "Playability:"},
      {23, 38, 38, ' ', ""},
      {23, 39, 48, 254, ""},
      {23, 49, 51, ' ', ""},
      {23, 52, 61, 0, "Sound F/X:"},
      {23, 62, 62, ' ', ""},
      {23, 63, 72, 254, ""},
      {23, 73, 74, ' ', ""},
      {23, 75, 79, 0, "<PVL>"},
      {23, 80, 80, 179, ""},
      {24, 1, 1, 179, ""},
      {24, 2, 2, ' ', ""},
      {24, 3, 8, 0, "Music:"},
      {24, 9, 12, ' ', ""},
      {24, 13, 22, 254, ""},
      {24, 23, 25, ' ', ""},
      {24, 26, 35, 0, "Scrolling:"},
      {24, 36, 38, ' ', ""},
      {24, 39, 48, 254, ""},
      {24, 49, 51, ' ', ""},
      {24, 52, 59, 0, "Overall:"},
      {24, 60, 62, ' ', ""},
      {24, 63, 72, 254, ""},
      {24, 73, 74, ' ', ""},
      {24, 75, 79, 0, "<'93>"},
      {24, 80, 80, 179, ""},
      {25, 1, 1, 192, ""},
      {25, 2, 79, 196, ""},
      {25, 80, 80, 217, ""},
  };
  for (const Chars& c : table) {
    for (int x = c.from; x <= c.to; ++x) {
      const int expected =
          c.text.empty() ? c.character : static_cast<unsigned char>(c.text[x - c.from]);
      EXPECT_EQ(con.character(x, c.row), expected) << "row " << c.row << " column " << x;
    }
  }
  for (int y = 2; y <= 20; ++y) {
    EXPECT_EQ(con.character(1, y), 179);
    EXPECT_EQ(con.character(80, y), 179);
    for (int x = 2; x <= 79; ++x) ASSERT_EQ(con.character(x, y), ' ') << x << "," << y;
  }
}

TEST(Template, AttributesAsDrawn) {
  Console con;
  painttemplate(con);
  expectattributes(con, 1,
                   "1-4:04 5-10:0C 11-20:04 21:0C 22-23:04 24:0C 25:04 26-28:0C 29:04 30-34:0C "
                   "35:04 36-45:0C 46:04 47-63:0C 64-65:04 66:0C 67:04 68:0C 69-80:04");
  expectattributes(con, 22,
                   "1-16:04 17:0C 18-19:04 20-21:0C 22:04 23-29:0C 30:04 31-35:0C 36:04 37-49:0C "
                   "50:04 51-55:0C 56:04 57-58:0C 59-60:04 61:0C 62-80:04");
  for (int row : {23, 24}) {
    expectattributes(con, row,
                     "1-2:04 3-12:0D 13-25:08 26-38:0D 39-51:08 52-62:0D 63-74:08 75-79:01 80:04");
  }
  expectattributes(con, 25,
                   "1-17:04 18:0C 19-20:04 21-22:0C 23:04 24-29:0C 30:04 31-48:0C 49:04 50-52:0C "
                   "53:04 54-55:0C 56-57:04 58:0C 59-80:04");
  // Row 21 up to the meter and after it; the scale itself below.
  expectattributes(con, 21,
                   "1-3:04 4:0B 5-10:03 11:0B 12-16:03 17:0B 18:03 19-20:0B 21-24:03 25-26:0B "
                   "27:0F 28-31:03 32:09 33-36:03 37:09 38-41:03 42:09 43-46:03 47:09 48-51:03 "
                   "52:0F 53-56:03 57:09 58-61:03 62:09 63-66:03 67:09 68-71:03 72:09 73-76:03 "
                   "77-79:0F 80:04");
  EXPECT_EQ(con.character(52, 21), 179);
  for (int x : {32, 37, 42, 47, 57, 62, 67, 72}) EXPECT_EQ(con.character(x, 21), 249) << x;
  for (int x : {28, 31, 33, 51, 53, 76}) EXPECT_EQ(con.character(x, 21), 250) << x;

  // The side borders of rows 2-20 alternate between the two reds.
  const char* sides = "44 44 CC C4 4C CC C4 CC CC CC CC CC CC C4 4C CC C4 4C C4";
  for (int y = 2; y <= 20; ++y) {
    const char left = sides[(y - 2) * 3], right = sides[(y - 2) * 3 + 1];
    EXPECT_EQ(con.attr(1, y), left == 'C' ? 0x0C : 0x04) << "row " << y;
    EXPECT_EQ(con.attr(80, y), right == 'C' ? 0x0C : 0x04) << "row " << y;
    for (int x = 2; x <= 79; ++x) ASSERT_EQ(con.attr(x, y), 0x0F);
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
