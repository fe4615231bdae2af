// SPDX-License-Identifier: MIT
// The bells a screen has rung, as each backend sounds them: each bell
// once, as the DOS console rang it while the names were printed; a
// repaint draws the screen again but rings none of them again.
#pragma once

namespace psri {

class BellCount {
 public:
  // Two names of 29 bytes ring at most 58 at once; more are not sounded.
  static constexpr int kMostBells = 64;

  // How many to sound now for a screen that has rung rung bells in all. A
  // screen of its own (fewer rung than sounded) starts the count anew.
  [[nodiscard]] int take(int rung) noexcept {
    if (rung < sounded_) sounded_ = rung;
    const int now = rung - sounded_;
    sounded_ = rung;
    return now < kMostBells ? now : kMostBells;
  }

 private:
  int sounded_ = 0;
};

}  // namespace psri
