// SPDX-License-Identifier: MIT
// How much of the 80x25 screen a terminal's window has room for, and what
// a window too small for it shows instead: the same rule on every platform.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/console.hpp"
#include "terminal/terminal.hpp"

namespace psri {

enum class Fit {
  kWhole,  // 80x25 or more
  kShort,  // 24 rows: all but the bottom edge
  kSmall,  // less: a notice instead
};

[[nodiscard]] constexpr Fit fitfor(int cols, int rows) noexcept {
  if (cols < kColumns || rows < kShortRows) return Fit::kSmall;
  return rows == kShortRows ? Fit::kShort : Fit::kWhole;
}

// The rows of the screen drawn for a fit that shows it.
[[nodiscard]] constexpr int shownrows(Fit fit) noexcept {
  return fit == Fit::kShort ? kShortRows : kRows;
}

// The notice for a window of cols x rows, its lines ended by newline;
// inside tmux it says that tmux's status line takes a row. Returns its
// length (cut to fit size), as snprintf does.
inline int noticetext(char* text, std::size_t size, int cols, int rows, const char* newline,
                      bool tmux = false) noexcept {
  const int n = std::snprintf(text, size,
                              "terminal is %dx%d; psri needs %dx%d (%dx%d shows the bottom edge)%s"
                              "%s%s"
                              "Esc quits.",
                              cols, rows, kColumns, kShortRows, kColumns, kRows, newline,
                              tmux ? "A tmux status line takes a row of the window." : "",
                              tmux ? newline : "");
  if (n < 0) return 0;
  return static_cast<std::size_t>(n) < size ? n : static_cast<int>(size) - 1;
}

}  // namespace psri
