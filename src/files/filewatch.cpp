// SPDX-License-Identifier: MIT
// What is the same on every platform while psri-tool view follows a file:
// starting to follow it, and what the key wait wakes for, around each
// platform's notifications.
#include "files/filewatch.hpp"

namespace psri::tool {

FileWatch::~FileWatch() {
  release();
}

void FileWatch::follow(const std::string& path) {
  close();
  path_ = path;
  writing_ = false;
  polling_ = !watch();
  stamp_ = stamp();
}

Wakeup FileWatch::wakeup() const {
  Wakeup w;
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
