// SPDX-License-Identifier: MIT
// The real terminal: shows the emulated screen on the controlling terminal
// and reads its keys as DOS key codes.
//
// The terminal is put into raw mode with the cursor hidden while the program
// owns it, and put back on every way out: a normal end, a termination or
// hang-up signal, an abort or a crash.
#pragma once

#include <cstdint>

#include "platform/console.hpp"
#include "terminal/keys.hpp"

namespace psri {

class Terminal final : public KeySource {
 public:
  // Takes over the controlling terminal and shows con from now on. Rows
  // scrolltop to scrollbottom may be moved by scrolling the terminal, where
  // it can. Returns nullptr on success, else a short reason why no usable
  // terminal is there.
  [[nodiscard]] const char* start(const Console& con, int scrolltop = 0,
                                  int scrollbottom = 0) noexcept;

  // Brings the terminal up to date and then waits for the next code.
  std::uint8_t getch() override;

  // What else a wait for a key may wake for: a descriptor that becomes
  // readable, and an interval that passes (-1 for none of either).
  struct Wakeup {
    int fd = -1;
    int intervalms = -1;
  };
  // As getch, but returns -1 when the wakeup's descriptor is readable or
  // its interval has passed without a key.
  int waitkey(const Wakeup& wakeup);

  // Down and Up are drawn ahead with the foresight while the terminal
  // waits for a key.
  void foresee(Foresight* foresight) noexcept override;

  // Puts the terminal back as it was, its screen blank and the cursor shown
  // at the top-left corner.
  void finish() noexcept;
};

}  // namespace psri
