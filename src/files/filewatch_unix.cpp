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

// The most names a path's way may go through, links included, before it
// is taken as a loop.
constexpr int kMostNames = 64;

// Splits a path into its names, "." and empty ones left out.
void addnames(const std::string& path, std::vector<std::string>& names, bool front) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::string part =
        path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  names.insert(front ? names.begin() : names.end(), parts.begin(), parts.end());
}

}  // namespace

void FileWatch::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  watched_.clear();
}

bool FileWatch::watch() {
#ifdef __linux__
  close();
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  // The folders are watched, not the file, so that an editor's save by
  // rename (a new file moved over the old) is seen too; every folder on
  // the way is watched for its next name, and every link's target too, so
  // that a link pointed elsewhere, or a folder moved and made again, is
  // seen as well.
  std::vector<std::string> rest;
  addnames(path_, rest, false);
  std::string base = !path_.empty() && path_[0] == '/' ? "/" : "";
  bool complete = true;  // the way was followed to an existing file
  for (int step = 0; !rest.empty() && step < kMostNames; ++step) {
    const std::string name = rest.front();
    rest.erase(rest.begin());
    if (name == "..") {
      const std::size_t slash = base.rfind('/');
      base = base.empty()                 ? ".."
             : slash == std::string::npos ? ""
                                          : base.substr(0, slash ? slash : 1);
      continue;
    }
    const std::string folder = base.empty() ? "." : base;
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchedEvents);
    if (wd >= 0) watched_.push_back({wd, name});
    std::string next = base;
    if (!next.empty() && next != "/") next += '/';
    next.append(name.data(), name.size());
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      complete = false;  // not there yet: its folder's watch sees it come
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      base = next;
      continue;
    }
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
    if (n <= 0) {
      complete = false;
      break;
    }
    const std::string link(target.data(), static_cast<std::size_t>(n));
    if (link[0] == '/') base.assign(1, '/');
    addnames(link, rest, true);
  }
  if (!watched_.empty()) {
    watched_.back().file = complete && rest.empty();
    return true;
  }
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
  if (folderlost_ || rewatch_) {
    // A folder on the way was removed or moved, or a name on it changed:
    // watch the path's way anew; look for it every interval while not even
    // its first folder can be watched.
    folderlost_ = rewatch_ = false;
    polling_ = !watch();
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
    std::size_t named = watched_.size();
    for (std::size_t k = 0; k < watched_.size() && named == watched_.size(); ++k) {
      if (watched_[k].watch == e.wd && watched_[k].name == name) named = k;
    }
    if (named == watched_.size()) continue;
    // A folder or a link on the way, not the file: what the path names may
    // be another file now.
    const bool way = !watched_[named].file;
    if (e.mask == IN_MODIFY) {
      // A write goes on: read the file once it has been quiet a while.
      writing_ = true;
      lastwrite_ = Clock::now();
    } else {
      // Saved, replaced, removed, or its mode changed (a file made
      // readable again reads anew); or a folder or link on the way
      // changed, and the path is resolved again.
      ours = true;
      if (way) rewatch_ = true;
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
