// SPDX-License-Identifier: MIT
// What the terminal writer's choices weigh: the bytes of the sequences it
// chooses between. Private to the writer's files.
#pragma once

#include "terminal/screenwriter.hpp"
#include "terminal/sequences.hpp"

namespace psri::writer {

// A run of blanks shorter than this is written as blanks: erasing it costs
// an ECH (4 or 5 bytes) and a move past it (3 to 6).
inline constexpr unsigned kEraseMin = 10;
// A cursor move before a run of cells, as the estimates count it: a CUP
// within the screen takes 6 to 8 bytes, a relative move 1 to 5.
inline constexpr unsigned kMoveBytes = 6;
// A scroll beyond the rows it moves: SGR reset (4), DECSTBM set (7) and
// reset (3), the CUP to the margin (6 or 7) and the absolute move after it.
inline constexpr unsigned kScrollBytes = 24;

// A colour change in each mode: "ESC [ 38;2;170;85;0 m" and the like.
constexpr unsigned sgrcost(ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor: return 19;
    case ColorMode::k256: return 11;
    case ColorMode::kNone: return 5;
    default: return 6;
  }
}

constexpr unsigned cupcost(int x, int y) {
  return seq::cupcost(x, y);
}
constexpr unsigned cufcost(int n) {
  return seq::csicost(static_cast<unsigned>(n));
}

}  // namespace psri::writer
