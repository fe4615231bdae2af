// SPDX-License-Identifier: MIT
// Rendering the viewer's screen: which views are drawn, and the PNG's
// pixels cell by cell against the console font.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "files/files.hpp"
#include "platform/codepages.hpp"
#include "platform/palette.hpp"
#include "render/formats.hpp"
#include "render/psf.hpp"
#include "render/screens.hpp"
#include "render/zpack.hpp"

namespace psri {
namespace {

// Ratings 10, 7.5, 0, 1, 9.9, 0.5; yellow-on-blue capitals, white-on-red
// meter; 30 rows of text.
std::string fixture(int rows = 30) {
  std::string file =
      "107.500019.9.5"
      "3007140379"
      "Critic\x13"
      "Game\x13";
  for (int r = 0; r < rows; ++r) file += "Row " + std::to_string(r) + " of the text\r\n";
  return file;
}

std::string rowtext(const Console& con, int y) {
  std::string s;
  for (int x = 3; x <= 78; ++x) s += static_cast<char>(con.character(x, y));
  return s.substr(0, s.find_last_not_of(" \0", std::string::npos, 2) + 1);
}

TEST(Render, Views) {
  using tool::Views;
  const std::string file = fixture();
  EXPECT_EQ(rowtext(tool::screens(file, {})[0], 2), "Row 0 of the text");
  EXPECT_EQ(rowtext(tool::screens(file, Views{false, 5})[0], 2), "Row 5 of the text");
  // Past the last page: held at the last page, as the keys are.
  EXPECT_EQ(rowtext(tool::screens(file, Views{false, 50})[0], 2), "Row 11 of the text");
  const auto pages = tool::screens(file, Views{true, -1});
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(rowtext(pages[0], 2), "Row 0 of the text");
  EXPECT_EQ(rowtext(pages[1], 2), "Row 11 of the text");
  EXPECT_EQ(pages[1].character(28, 21), 254);  // the meter is full on the last page
  EXPECT_EQ(tool::screens(fixture(19 * 3), Views{true, -1}).size(), 3u);
  EXPECT_EQ(tool::screens(fixture(5), Views{true, -1}).size(), 1u);
}

class RenderPng : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    loaded_ = tool::loadfont(tool::defaultfont(), font_, why);
  }
  void SetUp() override {
    if (!loaded_) GTEST_SKIP() << "no console font at " << tool::defaultfont();
  }

  static render::Font font_;
  static bool loaded_;
};
render::Font RenderPng::font_;
bool RenderPng::loaded_ = false;

// Cells named by hand: a blank is its background, a full block its
// foreground across the ninth column too (as every glyph from 0xC0 to 0xDF),
// a letter leaves the ninth column to the background; 8-pixel cells have
// none.
TEST_F(RenderPng, CellsInTheirColorsAndWidths) {
  Console con;
  const auto put = [&](int x, std::uint8_t ch, std::uint8_t attr) {
    con.cells[static_cast<std::size_t>((x - 1) * 2)] = ch;
    con.cells[static_cast<std::size_t>((x - 1) * 2 + 1)] = attr;
  };
  put(1, ' ', 0x1E);
  put(2, 219, 0x1E);
  put(3, 'A', 0x1E);
  for (const bool narrow : {false, true}) {
    const render::Image image = render::rasterize(con, font_, narrow);
    const int w = narrow ? 8 : 9;
    EXPECT_EQ(image.width, 80 * w);
    EXPECT_EQ(image.height, 400);
    const auto pixel = [&](int x, int y) {
      return image.pixels[static_cast<std::size_t>(y * image.width + x)];
    };
    int blank = 0, block = 0, ninth = 0, lit = 0;
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < w; ++col) {
        blank += pixel(col, row) == 1;
        block += pixel(w + col, row) == 14;
        lit += pixel(2 * w + col, row) == 14;
      }
      if (!narrow) ninth += pixel(2 * w + 8, row) == 1;
    }
    EXPECT_EQ(blank, 16 * w) << narrow;
    EXPECT_EQ(block, 16 * w) << narrow;
    EXPECT_GT(lit, 10) << narrow;
    EXPECT_EQ(ninth, narrow ? 0 : 16);
  }
}

TEST_F(RenderPng, KnownCells) {
  const Console con = tool::screens(fixture(), {})[0];
  const render::Image image = render::rasterize(con, font_, false);
  const auto pixel = [&](int x, int y) {
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
  };
  // The top-left corner: its line runs through the ninth column into the
  // next cell, in the frame's dark red.
  int cornerrow = -1;
  for (int row = 0; row < 16 && cornerrow < 0; ++row) {
    if (font_.glyphs[218][static_cast<std::size_t>(row)] & 1) cornerrow = row;
  }
  ASSERT_GE(cornerrow, 0);
  EXPECT_EQ(pixel(8, cornerrow), 4);
  EXPECT_EQ(pixel(9, cornerrow), 4);
  // The first square of the Graphics bar is green, the 10th red.
  EXPECT_EQ(pixel(12 * 9 + 3, 22 * 16 + 7), 2);
  EXPECT_EQ(pixel(21 * 9 + 3, 22 * 16 + 7), 4);
  // The φ of the meter label is cyan on black, and nothing else.
  bool cyan = false;
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 9; ++col) {
      const int v = pixel(17 * 9 + col, 20 * 16 + row);
      EXPECT_TRUE(v == 3 || v == 0);
      cyan = cyan || v == 3;
    }
  }
  EXPECT_TRUE(cyan);
  // Capitals are yellow on blue: the cell of "R" at column 3, row 2 has a
  // blue background.
  EXPECT_EQ(pixel(2 * 9, 1 * 16), 1);
}

// Another code page's letters come from the letters font where the VGA
// font lacks them, and everything the VGA font has keeps its look; a cell
// of one is drawn with that glyph's pixels.
TEST_F(RenderPng, CodePageLettersFromTheLettersFont) {
  std::string why;
  const auto fonts = tool::loadfonts(std::nullopt, why);
  ASSERT_TRUE(fonts) << why;
  render::FontFile letters;
  const std::string folder = tool::defaultfont().substr(0, tool::defaultfont().rfind('/') + 1);
  for (const char* name : tool::kLettersFonts) {
    tool::Input in;
    render::FontFile one;
    ASSERT_TRUE(tool::readinput(folder + name, 1 << 22, true, in, why)) << why;
    ASSERT_TRUE(render::readfontfile(in.bytes, one, why)) << why;
    letters.glyphs.insert(one.glyphs.begin(), one.glyphs.end());
  }
  const struct {
    const char* page;
    std::uint8_t byte;
    char32_t letter;  // from the letters font; 0: the VGA font's glyph of 437's byte
  } cases[] = {{"852", 0xD8, U'ě'},     {"866", 0x80, U'А'}, {"737", 0x80, U'Α'},
               {"mazovia", 0x86, U'ą'}, {"852", 0xC9, 0},    {"437", 0xD8, 0}};
  for (const auto& c : cases) {
    const codepage::CodePage& page = *codepage::named(c.page);
    const render::Glyph& got = fonts->of(page).glyphs[c.byte];
    EXPECT_EQ(got, c.letter ? letters.glyphs.at(c.letter) : font_.glyphs[c.byte])
        << c.page << " byte " << int(c.byte);
    Console con;
    con.cells[0] = c.byte;
    con.cells[1] = 0x0F;
    const render::Image image = render::rasterize(con, fonts->of(page), true);
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < 8; ++col) {
        const bool on = got[static_cast<std::size_t>(row)] & (0x80 >> col);
        EXPECT_EQ(image.pixels[static_cast<std::size_t>(row * image.width + col)], on ? 15 : 0);
      }
    }
  }
}

// The same bytes each time, and the same drawn straight from the cells as
// through the image.
TEST_F(RenderPng, SameInputSameBytes) {
  const Console con = tool::screens(fixture(), {})[0];
  for (const bool narrow : {false, true}) {
    const std::string a = render::encodepng(render::rasterize(con, font_, narrow));
    EXPECT_EQ(a, render::encodepng(render::rasterize(con, font_, narrow)));
    EXPECT_EQ(a, render::screenpng(con, font_, narrow)) << narrow;
    EXPECT_EQ(a.substr(1, 3), "PNG");
  }
}

// The deflater a thread keeps writes what a fresh one writes, whatever
// level the call before it used.
TEST(RenderZlib, StreamsAreCompress2s) {
  const Console con = tool::screens(fixture(), {})[0];
  const std::string cells(reinterpret_cast<const char*>(con.cells.data()), con.cells.size());
  for (const int level : {3, 9, 1, 0, 6, 3}) {
    uLongf size = ::compressBound(static_cast<uLong>(cells.size()));
    std::string fresh(size, '\0');
    ASSERT_EQ(::compress2(reinterpret_cast<Bytef*>(fresh.data()), &size,
                          reinterpret_cast<const Bytef*>(cells.data()), cells.size(), level),
              Z_OK);
    fresh.resize(size);
    EXPECT_EQ(render::zlibstream(cells, level), fresh) << level;
  }
  EXPECT_FALSE(render::zlibstream("", 3).empty());
}

TEST(RenderFont, ErrorsAreClear) {
  render::Font font;
  std::string why;
  EXPECT_FALSE(tool::loadfont("/no/such/font.psf.gz", font, why));
  EXPECT_NE(why.find("No such file"), std::string::npos);
  EXPECT_FALSE(tool::loadfont("/etc/hostname", font, why));
}

TEST(RenderText, HtmlAndAnsi) {
  const std::vector<Console> shots = tool::screens(fixture(), {});
  const std::string html = render::tohtml(shots, "Game <&>", "Screen \"1\"");
  EXPECT_NE(html.find("<title>Game &lt;&amp;&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find(".f6 { color: #AA5500; }"), std::string::npos);
  // The screen is text: a <pre> of 25 lines, runs of one attribute each, so
  // that a name is found and copied whole, in well under half the bytes of
  // a span per cell.
  const std::size_t pre =
      html.find("<pre class=\"screen\" role=\"img\" aria-label=\"Screen &quot;1&quot;\">");
  ASSERT_NE(pre, std::string::npos);
  const std::string screen = html.substr(pre, html.find("</pre>") - pre);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
  EXPECT_EQ(screen.find("<span class=\"f4 b0\" style=\"--n:4\">┌── </span>"), screen.find('>') + 1);
  EXPECT_NE(screen.find("Reviewer: Critic "), std::string::npos);
  EXPECT_LT(html.size(), 20000u);
  const std::string ansi = render::toansi(shots);
  EXPECT_EQ(ansi.find('\x1b' + std::string("[0;38;2;170;0;0;48;2;0;0;0m┌")), 0u);
  EXPECT_EQ(std::count(ansi.begin(), ansi.end(), '\n'), 25);
  // Each colour mode names the frame's red its own way; the 8-colour one
  // shows bright colours as bold.
  const struct {
    ColorMode mode;
    const char* start;
  } modes[] = {
      {ColorMode::k256, "\x1b[0;38;5;124;48;5;16m┌"},
      {ColorMode::k16, "\x1b[0;31;40m┌"},
      {ColorMode::k8, "\x1b[0;31;40m┌"},
  };
  for (const auto& m : modes) {
    const std::string text = render::toansi(shots, m.mode);
    EXPECT_EQ(text.find(m.start), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.find("38;2;"), std::string::npos);
  }
  EXPECT_NE(render::toansi(shots, ColorMode::k8).find("\x1b[0;1;37;"), std::string::npos);
}

}  // namespace
}  // namespace psri

namespace psri {
namespace {

// A line of 75 columns leaves its CR in the 76th cell, black on black. Where
// colours are dropped, and in any text made to be copied or read, it is a
// blank, never the ♪ that is its glyph.
TEST(RenderText, HiddenCellsAreBlanksWhereColoursAreDropped) {
  const std::string file =
      "0807060504031507140311Critic\x13Game\x13" + std::string(75, 'x') + "\r\n";
  const std::vector<Console> shots = tool::screens(file, {});
  ASSERT_EQ(shots[0].character(78, 2), 13);  // the CR's cell: the window's 76th column
  const std::string note = "\u266a";
  EXPECT_EQ(render::toansi(shots, ColorMode::kNone).find(note), std::string::npos);
  EXPECT_EQ(render::tohtml(shots, "t", "l").find(note), std::string::npos);
  EXPECT_NE(render::toansi(shots, ColorMode::kTrueColor).find(note), std::string::npos)
      << "with colours the cell is drawn as it is, its colours hiding it";
}

}  // namespace
}  // namespace psri
