// SPDX-License-Identifier: MIT
// What the key wait wakes for while psri-tool view follows a file: the
// same on every platform, around each one's notifications.
#include "tool/filewatch.hpp"

namespace psri::tool {

Terminal::Wakeup FileWatch::wakeup() const {
  Terminal::Wakeup w;
  w.handle = polling_ ? -1 : watchhandle();
  if (polling_) w.intervalms = kPollMs;
  if (writing_) {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastwrite_).count();
    const int left = since >= kQuietMs ? 0 : static_cast<int>(kQuietMs - since);
    w.intervalms = w.intervalms < 0 || left < w.intervalms ? left : w.intervalms;
  }
  return w;
}

}  // namespace psri::tool
