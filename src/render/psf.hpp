// SPDX-License-Identifier: MIT
// PC Screen Font (PSF 1 and 2) files, as the Linux console keeps its fonts,
// plain or gzip-compressed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace psri::render {

struct Font {
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;
  // The glyph of each CP437 byte, one byte per pixel row, the leftmost
  // pixel in the top bit.
  std::array<std::array<std::uint8_t, kHeight>, 256> glyphs{};
};

// Reads an 8x16 font from a font file's bytes, plain or gzip'd, and finds,
// through its Unicode table, the glyph of every CP437 character. False,
// with the reason, when the bytes can't be unpacked, aren't such a font, or
// lack a character.
[[nodiscard]] bool readfont(std::string_view file, Font& font, std::string& why);

}  // namespace psri::render
