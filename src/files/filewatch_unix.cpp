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
#include <cstring>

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
  std::string dir;
  splitpath(path_, dir, linkname_);
  linkwatch_ = ::inotify_add_watch(fd_, dir.c_str(), kWatchedEvents);
  std::string targetdir;
  splitpath(resolved(path_), targetdir, targetname_);
  targetwatch_ = ::inotify_add_watch(fd_, targetdir.c_str(), kWatchedEvents);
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
  alignas(inotify_event) std::array<char, 16 * (sizeof(inotify_event) + NAME_MAX + 1)> buffer;
  ssize_t n;
  while ((n = ::read(fd_, buffer.data(), buffer.size())) > 0) {
    ours = takeevents(buffer.data(), static_cast<std::size_t>(n)) || ours;
  }
  if (folderlost_) {
    // The folder was removed or moved: look for the path every interval
    // until a folder of its name can be watched again.
    folderlost_ = false;
    close();
    polling_ = true;
    ours = true;
  }
#endif
  return ours;
}

bool FileWatch::takeevents(const char* events, std::size_t size) {
  bool ours = false;
#ifdef __linux__
  for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
    inotify_event e;
    std::memcpy(&e, events + at, sizeof e);
    const char* name = events + at + sizeof e;
    at += sizeof(inotify_event) + e.len;
    // Events were lost: any of them may have been the file's, and a
    // write may still be going on. Read it now, and again once all is
    // quiet.
    if (e.mask & IN_Q_OVERFLOW) {
      ours = true;
      writing_ = true;
      lastwrite_ = Clock::now();
    }
    if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) folderlost_ = true;
    if (e.len == 0 || at > size) continue;
    const bool named =
        (e.wd == linkwatch_ && linkname_ == name) || (e.wd == targetwatch_ && targetname_ == name);
    if (!named) continue;
    if (e.mask == IN_MODIFY) {
      // A write goes on: read the file once it has been quiet a while.
      writing_ = true;
      lastwrite_ = Clock::now();
    } else {
      // Saved, replaced, removed, or its mode changed (a file made
      // readable again reads anew).
      ours = true;
    }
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
