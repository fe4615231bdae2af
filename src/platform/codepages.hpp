// SPDX-License-Identifier: MIT
// The code pages of the DOS years that a review file may be written in:
// the bytes as the display adapter of a machine with that code page loaded
// drew them. Each is one table from byte to Unicode, here and nowhere else.
// The viewer's own screen is code page 437 alone (cp437.hpp); the tool
// reads, shows and writes the others.
//
// Every code page shares code page 437's glyphs for 0x00-0x7F (the
// pictures of the control bytes among them): the code pages differ in
// 0x80-0xFF only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace psri::codepage {

using High = std::array<char32_t, 128>;  // the glyphs of 0x80-0xFF

struct CodePage {
  std::string_view key;   // as --codepage and a source's "codepage:" give it
  std::string_view name;  // as messages name it: "code page 852", "Kamenický (895)"
  const char* iconv;      // glibc iconv's name for it, or null where iconv has none
  const High* high;
};

// Every code page, 437 first, the rest by number, Mazovia last.
[[nodiscard]] const std::array<CodePage, 13>& all() noexcept;
// Code page 437, the default.
[[nodiscard]] const CodePage& standard() noexcept;
// The code page of a key ("852", "kamenicky" or "895", "mazovia" or
// "667"), or null for none.
[[nodiscard]] const CodePage* named(std::string_view key) noexcept;
// The keys there are, for a message: "437, 737, ... and mazovia".
[[nodiscard]] std::string keys();

// The glyph of a byte as a Unicode character.
[[nodiscard]] inline char32_t glyph(const CodePage& page, std::uint8_t byte) noexcept;
// What a terminal or a page is sent for a byte: its glyph, the blank ones
// (0x00 and the no-break space) as a plain space, and the soft hyphen,
// which a terminal would not draw, as the hyphen the adapter drew.
[[nodiscard]] char32_t display(const CodePage& page, std::uint8_t byte) noexcept;
// The byte of a Unicode character in the code page, or -1 where it has
// none; ASCII is itself, and the pictures of 0x01-0x1F their bytes.
[[nodiscard]] int byteof(const CodePage& page, char32_t cp) noexcept;
// A letter of the code pages (Latin, Greek, Cyrillic) in lower case, where
// upper is told whether it was upper case; any other character as it is.
[[nodiscard]] char32_t lowercase(char32_t cp, bool* upper = nullptr) noexcept;
// Bytes as UTF-8, each its glyph (display's, never a control).
[[nodiscard]] std::string displayed(const CodePage& page, std::string_view bytes);

}  // namespace psri::codepage

#include "platform/cp437.hpp"

namespace psri::codepage {

inline char32_t glyph(const CodePage& page, std::uint8_t byte) noexcept {
  return byte < 0x80 ? cp437::kGlyphs[byte] : (*page.high)[byte - 0x80u];
}

}  // namespace psri::codepage
