// SPDX-License-Identifier: MIT
// The screen template: the fixed picture of the whole screen that every
// other drawing step lays its part over.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console.hpp"

namespace psri {

// The scroll meter's scale: 49 cells on row 21, columns 28-76.
inline constexpr int kMeterCells = 49;
inline constexpr int kMeterRow = 21;
inline constexpr int kMeterLeft = 28;
inline constexpr int kMeterRight = kMeterLeft + kMeterCells - 1;

struct MeterCell {
  std::uint8_t character;
  std::uint8_t attribute;
};

// An unfilled meter cell k (1-49): a bar in the middle, a mark every fifth
// cell, a dot elsewhere. The middle is tested first, as it is a fifth too.
[[nodiscard]] constexpr MeterCell meterscale(int k) noexcept {
  if (k == 25) return {179, 0x0F};
  if (k % 5 == 0) return {249, 0x09};
  return {250, 0x03};
}

// 2000 cells, row-major, character then attribute.
extern const std::array<std::uint8_t, kScreenBytes> VIEWSCR;

// Paints the template over the whole screen.
void painttemplate(Console& con) noexcept;

}  // namespace psri
