// SPDX-License-Identifier: MIT
// The emulated screen as a picture, a web page or coloured text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "render/psf.hpp"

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

// One standalone page showing each screen as a grid of cells.
[[nodiscard]] std::string tohtml(const std::vector<Console>& screens, const std::string& title);

// UTF-8 text with 24-bit colour sequences, a line per row, for a terminal.
[[nodiscard]] std::string toansi(const std::vector<Console>& screens);

}  // namespace psri::render
