// SPDX-License-Identifier: MIT
// The colour modes of a terminal, and the SGR parameters that name a CGA
// colour in each: what the terminal writer and psri-tool's coloured text
// share.
#pragma once

#include <cstddef>

namespace psri {

enum class ColorMode {
  kTrueColor,  // exact CGA colours as 24-bit RGB
  k256,        // the nearest entries of the fixed 256-colour cube and ramp
  k16,         // the 16 ANSI colours, bright ones as 90-97
  k8,          // 8 ANSI colours, bright foregrounds as bold
  kNone,       // no colours at all (a monochrome terminal, NO_COLOR): bright foregrounds as bold
};

// The SGR parameters that name a foreground (0-15) or background (0-7)
// colour in a mode: "38;2;170;85;0", "38;5;130" or "33". out has room for
// 16 bytes; returns the length.
std::size_t colorparameters(ColorMode mode, bool foreground, int color, char* out) noexcept;

// The colour mode for a terminal: 24-bit where COLORTERM announces it
// (colorterm is its value, or null), else by the colour count terminfo
// gives.
[[nodiscard]] ColorMode choosecolormode(const char* colorterm, int colors) noexcept;

}  // namespace psri
