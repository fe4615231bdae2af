// SPDX-License-Identifier: MIT
// The review header: six ratings, five colour settings and two names at the
// front of the review file, read once before the text.
#pragma once

#include <array>
#include <cstdint>

#include "layout/formatter.hpp"

namespace psri {

inline constexpr int kRatings = 6;
inline constexpr int kNameBytes = 29;         // a name's longest length
inline constexpr std::uint8_t kNameEnd = 19;  // the byte that ends a name

struct ReviewHeader {
  // In file order: Graphics, Music, Playability, Scrolling, Sound F/X, Overall.
  std::array<double, kRatings> rates{};
  // Colour settings; their low 8 bits are used as an attribute byte.
  std::int16_t capscolor = 0;
  std::int16_t lowcasecolor = 0;
  std::int16_t numcolor = 0;
  std::int16_t miscolor = 0;
  std::int16_t scrollycolor = 0;
  // Zero-terminated, at most 29 bytes.
  std::array<char, kNameBytes + 1> authorname{};
  std::array<char, kNameBytes + 1> gamename{};
};

// The colours the formatter lays the text out in.
[[nodiscard]] constexpr TextColors textcolors(const ReviewHeader& h) noexcept {
  return {h.capscolor, h.lowcasecolor, h.numcolor, h.miscolor};
}

// Where each field was found and what it held, for the tools that explain
// a file. The viewer does not need it.
struct HeaderField {
  std::int32_t offset = 0;
  std::int16_t length = 0;  // bytes taken from the file, terminator included
};

struct HeaderLayout {
  std::array<HeaderField, kRatings> rates{};
  std::array<HeaderField, 5> colors{};
  HeaderField authorname;
  HeaderField gamename;
  std::int16_t authorlength = 0;  // name bytes before the terminator
  std::int16_t gamelength = 0;
  bool truncated = false;  // the file ended inside the header
};

// Reads the header from openret, positioned at its first byte, and leaves
// the file at the first byte of the review text. revlength becomes the
// number of bytes of review text.
void readheader(std::int16_t openret, ReviewHeader& header, std::int32_t& revlength,
                HeaderLayout* layout = nullptr) noexcept;

}  // namespace psri
