// SPDX-License-Identifier: MIT
// PC Screen Font (PSF 1 and 2) files, as the Linux console keeps its fonts,
// plain or gzip-compressed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/codepages.hpp"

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

// An 8x16 font file's glyphs by the character each draws, as its Unicode
// table gives them. False, with the reason, as for readfont.
using Glyph = std::array<std::uint8_t, Font::kHeight>;
struct FontFile {
  std::map<char32_t, Glyph> glyphs;
};
[[nodiscard]] bool readfontfile(std::string_view file, FontFile& font, std::string& why);

// The glyphs of a code page's bytes from a list of fonts: each from the
// first font that has its character. A character none has is drawn blank,
// and added to missing where given.
void glyphsfor(const std::vector<const FontFile*>& fonts, const codepage::CodePage& page, Font& out,
               std::vector<char32_t>* missing = nullptr);

// The fonts of every code page from one list of font files, each made the
// first time a picture or a page asks for it (once, whatever the number
// of threads that ask): a run draws in the code pages it meets.
class Fonts {
 public:
  explicit Fonts(std::vector<FontFile> files);  // first the one that wins
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  [[nodiscard]] const Font& of(const codepage::CodePage& page) const;
  // The code page's characters that no font has, drawn blank.
  [[nodiscard]] const std::vector<char32_t>& missing(const codepage::CodePage& page) const;

 private:
  struct Made {
    Font font;
    std::vector<char32_t> missing;
  };
  const Made& made(const codepage::CodePage& page) const;
  static constexpr std::size_t kPages =
      std::tuple_size_v<std::remove_reference_t<decltype(codepage::all())>>;
  std::vector<FontFile> files_;
  std::vector<const FontFile*> order_;
  mutable std::array<std::once_flag, kPages> once_;
  mutable std::array<Made, kPages> made_;
};

}  // namespace psri::render
