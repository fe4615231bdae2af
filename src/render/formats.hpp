// SPDX-License-Identifier: MIT
// The emulated screen as a picture, a web page or coloured text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "render/psf.hpp"
#include "terminal/screenwriter.hpp"

namespace psri::render {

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
[[nodiscard]] std::string encodepng(const Image& image);

// One standalone page showing each screen as text in its colours, a line
// per row; title names the page, label the screens for a screen reader.
[[nodiscard]] std::string tohtml(const std::vector<Console>& screens, const std::string& title,
                                 const std::string& label);

// Cells as HTML: one span per run of one attribute, its width the run's
// cells.
[[nodiscard]] std::string htmlrun(const std::uint8_t* cells, int count);
// A page's head: its title, and the style of the screen and the colours.
[[nodiscard]] std::string htmlhead(const std::string& title);
// Text made safe for HTML.
[[nodiscard]] std::string escapedtext(std::string_view text);

// UTF-8 text with colour sequences of the mode, a line per row, for a
// terminal; plain text for ColorMode::kNone.
[[nodiscard]] std::string toansi(const std::vector<Console>& screens,
                                 ColorMode mode = ColorMode::kTrueColor);

}  // namespace psri::render
