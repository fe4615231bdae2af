// SPDX-License-Identifier: MIT
// The CGA colours of the text screen and their nearest terminal colours.
#pragma once

#include <array>
#include <cstdint>

namespace psri::palette {

struct Rgb {
  std::uint8_t r, g, b;
};

// Colour numbers 0-15 as the CGA and VGA show them; brown is the CGA's
// #AA5500, not a dark yellow.
inline constexpr std::array<Rgb, 16> kCga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI numbers its eight colours red first, the CGA blue first.
inline constexpr std::array<std::uint8_t, 8> kAnsiOfCga = {0, 4, 2, 6, 1, 5, 3, 7};

namespace detail {
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr int square(int v) {
  return v * v;
}

constexpr int distance(Rgb a, int r, int g, int b) {
  return square(a.r - r) + square(a.g - g) + square(a.b - b);
}

// The nearest entry of the fixed part of a 256-colour palette: the 6x6x6
// cube (16-231) or the grey ramp (232-255). Entries 0-15 follow the user's
// theme and are never used.
constexpr std::uint8_t nearest256(Rgb c) {
  int best = 16;
  int bestdistance = 1 << 30;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        const int d = distance(c, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
        if (d < bestdistance) {
          bestdistance = d;
          best = 16 + 36 * r + 6 * g + b;
        }
      }
    }
  }
  for (int i = 0; i < 24; ++i) {
    const int level = 8 + 10 * i;
    const int d = distance(c, level, level, level);
    if (d < bestdistance) {
      bestdistance = d;
      best = 232 + i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

constexpr std::array<std::uint8_t, 16> make256() {
  std::array<std::uint8_t, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = nearest256(kCga[i]);
  return table;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 16> k256OfCga = detail::make256();

}  // namespace psri::palette
