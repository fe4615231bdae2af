// SPDX-License-Identifier: MIT
// The emulated screen as a picture, a web page or coloured text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepages.hpp"
#include "platform/console.hpp"
#include "render/psf.hpp"
#include "terminal/colormode.hpp"

namespace psri::render {

// A cell's width in pixels as the VGA draws text (the ninth column a gap,
// or the eighth repeated), and as an 8-pixel narrow picture does.
inline constexpr int kCellWidth = 9;
inline constexpr int kNarrowCellWidth = 8;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour numbers 0-15, row by row
};

// Draws the screen with the font's glyphs in the CGA colours: cells 9
// pixels wide as the VGA shows them (the line-drawing characters 0xC0-0xDF
// repeat their eighth column into the ninth), or 8 with narrow. Blinking
// text is drawn steady.
[[nodiscard]] Image rasterize(const Console& con, const Font& font, bool narrow);

// A PNG file of the image, with the 16 colours as its palette. The same
// image gives the same bytes.
// level: deflate's, -1 for the one render --png writes with (the smallest
// picture no slower than its peers'); a caller that writes thousands (a
// site's previews) may choose a faster one.
[[nodiscard]] std::string encodepng(const Image& image, int level = -1);
// The PNG file of rasterize(con, font, narrow), drawn straight into the
// file's rows without the image between: the same bytes.
[[nodiscard]] std::string screenpng(const Console& con, const Font& font, bool narrow,
                                    int level = -1);

// CGA colour 0-15 as CSS writes it: "#AA5500".
[[nodiscard]] std::string hexcolor(int color);

// One standalone page showing each screen as text in its colours, a line
// per row; title names the page, label the screens for a screen reader.
[[nodiscard]] std::string tohtml(const std::vector<Console>& screens, const std::string& title,
                                 const std::string& label,
                                 const codepage::CodePage& page = codepage::standard());

// Cells as HTML: one span per run of one attribute, its width the run's
// cells.
[[nodiscard]] std::string htmlrun(const std::uint8_t* cells, int count,
                                  const codepage::CodePage& page = codepage::standard());
// A page's head: its title, and the style of the screen and the colours.
[[nodiscard]] std::string htmlhead(const std::string& title);
// UTF-8 text made safe for HTML, the one escaper of every page the tool
// writes: '&', '<' and '>' as character references, and '"' too unless
// kept, so that the text is safe in an element and in a quoted attribute
// alike. A screen's own text keeps its quotes (kKept), as the screen shows
// them; it never goes into an attribute.
enum class Quotes { kEscaped, kKept };
[[nodiscard]] std::string escapehtml(std::string_view text, Quotes quotes = Quotes::kEscaped);
// A screen's cells as their glyphs in UTF-8, escaped for an element's text.
[[nodiscard]] std::string htmlglyphs(const std::uint8_t* cells, int count,
                                     const codepage::CodePage& page = codepage::standard());

// UTF-8 text with colour sequences of the mode, a line per row, for a
// terminal; plain text for ColorMode::kNone.
[[nodiscard]] std::string toansi(const std::vector<Console>& screens,
                                 ColorMode mode = ColorMode::kTrueColor,
                                 const codepage::CodePage& page = codepage::standard());

}  // namespace psri::render
