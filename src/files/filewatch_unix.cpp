// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include "files/filewatch.hpp"
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <array>
#include <climits>
#include <cstdlib>

namespace psri::tool {

namespace {

void splitpath(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
}

// The path with its symlinks resolved, as far as they lead; the path itself
// where they lead nowhere.
std::string resolved(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

void FileWatch::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = linkwatch_ = targetwatch_ = -1;
}

bool FileWatch::watch() {
#ifdef __linux__
  close();
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  // The folders are watched, not the file, so that an editor's save by
  // rename (a new file moved over the old) is seen too; a change of mode,
  // a write left open and the folder's own removal are seen as well.
  constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                    IN_DELETE | IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF |
                                    IN_MOVE_SELF;
  std::string dir;
  splitpath(path_, dir, linkname_);
  linkwatch_ = ::inotify_add_watch(fd_, dir.c_str(), kEvents);
  std::string targetdir;
  splitpath(resolved(path_), targetdir, targetname_);
  targetwatch_ = ::inotify_add_watch(fd_, targetdir.c_str(), kEvents);
  if (linkwatch_ >= 0 && targetwatch_ >= 0) return true;
  close();
#endif
  return false;
}

std::intptr_t FileWatch::watchhandle() const {
  return fd_;
}

FileWatch::Stamp FileWatch::stamp() const {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return {};
  return {static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec),
          static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino),
          static_cast<long long>(st.st_mode)};
}

bool FileWatch::readevents() {
  bool ours = false;
#ifdef __linux__
  alignas(inotify_event) std::array<char, sizeof(inotify_event) + NAME_MAX + 1> buffer;
  bool folderlost = false;
  ssize_t n;
  while ((n = ::read(fd_, buffer.data(), buffer.size())) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // Events were lost: any of them may have been the file's, and a
      // write may still be going on. Read it now, and again once all is
      // quiet.
      if (e->mask & IN_Q_OVERFLOW) {
        ours = true;
        writing_ = true;
        lastwrite_ = Clock::now();
      }
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) folderlost = true;
      if (e->len == 0) continue;
      const bool named = (e->wd == linkwatch_ && linkname_ == e->name) ||
                         (e->wd == targetwatch_ && targetname_ == e->name);
      if (!named) continue;
      if (e->mask == IN_MODIFY) {
        // A write goes on: read the file once it has been quiet a while.
        writing_ = true;
        lastwrite_ = Clock::now();
      } else {
        ours = true;
      }
    }
  }
  if (folderlost) {
    // The folder was removed or moved: look for the path every interval
    // until a folder of its name can be watched again.
    close();
    polling_ = true;
    ours = true;
  }
#endif
  return ours;
}

bool FileWatch::changed() {
  bool differs = false;
  if (!polling_ && fd_ >= 0) differs = readevents();
  if (polling_) {
    // A folder of the name may be back: watch it, and see the file as new.
    if (watch()) {
      polling_ = false;
      differs = true;
    }
    const Stamp now = stamp();
    differs = differs || !(now == stamp_);
    stamp_ = now;
  }
  if (writing_ && Clock::now() - lastwrite_ >= std::chrono::milliseconds(kQuietMs)) {
    writing_ = false;
    differs = true;
  }
  return differs;
}

}  // namespace psri::tool
