// SPDX-License-Identifier: MIT
// Follows one file on disk for psri-tool view: wakes the key wait when the
// file may have changed, and never while nothing happens.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wakeup.hpp"
#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace psri::tool {

class FileWatch {
 public:
  FileWatch() = default;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  ~FileWatch();

  // Follows path from now on, in place of what was followed before.
  void follow(const std::string& path);

  // What the key wait should wake for: the change notifications, and an
  // interval while the folder is gone (looked at again), or while a write
  // goes on (read once it has been quiet for a while).
  [[nodiscard]] Wakeup wakeup() const;

  // Without notifications, or while a folder is gone, the file is looked at
  // this often.
  static constexpr int kPollMs = 300;
  // A write is read once none has come for this long, so that a long write
  // is read once, whole.
  static constexpr int kQuietMs = 120;

  // After a wakeup: whether the file may have changed since the last call.
  [[nodiscard]] bool changed();

  // Lets the notifications' teardown, which the kernel makes the last
  // holder wait for, happen after the program has ended, in a small process
  // of its own: the program's exit waits for nothing. Called once, before
  // the first follow, by a program that ends as soon as it is done (view);
  // a no-op where there is nothing to wait for.
  void handoff();

#ifndef _WIN32
#ifdef __linux__
  // The events the folders are watched for: a save (written and closed,
  // or moved in), a removal, a change of mode, a write going on, and the
  // folder's own removal or move.
  static constexpr std::uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                                  IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MODIFY |
                                                  IN_DELETE_SELF | IN_MOVE_SELF;
#endif
  // Takes a buffer of inotify events, as read from the notifications:
  // true when one concerns the file (a write going on is read once quiet,
  // by changed). The key wait's reading calls it; a test may call it with
  // events no file system gives on demand, such as a queue that overflowed.
  bool takeevents(const char* events, std::size_t size);
#endif

 private:
  using Clock = std::chrono::steady_clock;
  struct Stamp {
    long long mtime = 0, mtimens = 0, size = -1, inode = 0, mode = 0;
    bool operator==(const Stamp&) const = default;
  };
  [[nodiscard]] Stamp stamp() const;
  // The notifications' handle for the key wait, -1 for none.
  [[nodiscard]] std::intptr_t watchhandle() const;
  // Watches the folder of every name on the path's way to its file, links
  // followed; false when none can be watched (there are no notifications),
  // and the file is then looked at every interval.
  bool watch();
  // Stops watching what was followed.
  void close();
  // Lets the notifications go, at the end.
  void release();
  // Reads the notifications waiting; true when one concerns the file.
  bool readevents();

  std::string path_;
#ifdef _WIN32
  // The folder's change notification, a waitable handle.
  void* change_ = nullptr;
#else
  // Every name the path goes through, as resolved when it was last
  // watched: each folder and link on the way, and the file, with the watch
  // of the folder it stands in. A change of any of them may change what
  // the path names.
  struct Watched {
    int watch;
    std::string name;
    bool file = false;  // the file itself, not a folder or a link on the way
  };
  std::vector<Watched> watched_;
  int fd_ = -1;             // the run's one notification instance
  bool handedoff_ = false;  // a helper holds it too, and the end leaves it open
  bool rewatch_ = false;    // a name on the way changed: resolve the path again
#endif
  bool polling_ = false;     // no watch on the folders now
  bool folderlost_ = false;  // an event said a watched folder is gone
  // A write seen and not yet read: the file is read once no more has come
  // for a while.
  bool writing_ = false;
  Clock::time_point lastwrite_{};
  Stamp stamp_;
};

}  // namespace psri::tool
