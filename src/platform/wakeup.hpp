// SPDX-License-Identifier: MIT
// What else a wait for a key may wake for, besides the key: a handle (a
// descriptor on Unix, a waitable handle on Windows) that becomes ready, and
// an interval that passes (-1 for none of either). A file watch gives one;
// the terminal's wait takes it.
#pragma once

#include <cstdint>

namespace psri {

struct Wakeup {
  std::intptr_t handle = -1;
  int intervalms = -1;
};

}  // namespace psri
