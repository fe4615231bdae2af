// SPDX-License-Identifier: MIT
// Lays the review text out as rows of 76 coloured cells.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace psri {

inline constexpr int kRowCells = 76;
inline constexpr int kRowBytes = kRowCells * 2;
inline constexpr int kWindowRows = 19;
inline constexpr int kWindowCells = kRowCells * kWindowRows;  // 1444
inline constexpr int kWindowBytes = kWindowCells * 2;         // 2888
inline constexpr int kFormCells = 8000;
inline constexpr int kFormBytes = kFormCells * 2;
// The most whole rows the text can have: 105 rows of 76 cells.
inline constexpr int kMaxRows = kFormCells / kRowCells;

// The formatted text with a window's worth of blank cells (character 0,
// attribute 0) in front of it, so that a view offset down to minus one
// window reads blanks, as the viewer shows above a short text.
struct FormBuffer {
  std::array<std::uint8_t, kWindowBytes + kFormBytes> storage{};

  [[nodiscard]] std::uint8_t* formdat() noexcept { return storage.data() + kWindowBytes; }
  [[nodiscard]] const std::uint8_t* formdat() const noexcept {
    return storage.data() + kWindowBytes;
  }
};

// What the formatter did, for the tools that explain a file; the viewer
// needs none of it.
struct FormatStats {
  std::int32_t textread = 0;  // bytes of text read, skipped bytes included
  bool cut = false;           // the buffer was full before the text ended
  // The rows a line break ended, counted from the buffer's first; every
  // other row but the last was filled to its end and wraps on.
  std::bitset<kMaxRows + 1> breaks;
};

// The attributes of the text's four classes of character (capitals, lower
// case, digits, all else), as the review's header sets them.
struct TextColors {
  std::int16_t capscolor = 0, lowcasecolor = 0, numcolor = 0, miscolor = 0;
};

// Reads the review text byte by byte from openret, positioned at its first
// byte, into formdat (all zero on entry). revlength comes in as the text's
// length in bytes and grows by the blanks written at line breaks.
FormatStats formattext(std::int16_t openret, const TextColors& colors, std::uint8_t* formdat,
                       std::int32_t& revlength) noexcept;

// Cuts revlength down to whole rows of 76 cells.
void cuttorows(std::int32_t& revlength) noexcept;

}  // namespace psri
