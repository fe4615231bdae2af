// SPDX-License-Identifier: MIT
// What the terminal is sent for each CP437 byte: its glyph in UTF-8, or,
// where the locale's character set is not UTF-8, a 7-bit stand-in, with
// the frame's lines in the terminal's line-drawing set.
#pragma once

#include <array>
#include <cstdint>

#include "platform/codepages.hpp"

namespace psri {

struct Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
  // The byte is a line or corner, sent as bytes[0] in the terminal's
  // line-drawing set (a VT100 ACS name: q, x, l, k, m, j, t, u, w, v, n).
  bool linedrawing = false;
};

// UTF-8 of every byte's glyph in the code page; none of them is a
// control character.
[[nodiscard]] const std::array<Glyph, 256>& utf8glyphs() noexcept;
[[nodiscard]] std::array<Glyph, 256> utf8glyphs(const codepage::CodePage& page) noexcept;

// 7-bit glyphs: ASCII as it stands, every other byte its nearest ASCII
// stand-in (# for blocks and squares, [ ] for the half blocks, . for the
// dots, letters without their marks, Cyrillic and Greek letters by their
// sound), and the box-drawing characters as line drawing where
// linedrawing is true, else as + - | =.
[[nodiscard]] std::array<Glyph, 256> asciiglyphs(
    bool linedrawing, const codepage::CodePage& page = codepage::standard()) noexcept;

}  // namespace psri
