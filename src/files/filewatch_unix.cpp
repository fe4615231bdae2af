// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "files/filewatch.hpp"
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <algorithm>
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

// One notification instance serves the whole run: a follow of another file
// takes its watches off and puts new ones on, and only the end closes it.
void FileWatch::close() {
#ifdef __linux__
  for (const Watched& w : watched_) (void)::inotify_rm_watch(fd_, w.watch);
#endif
  watched_.clear();
}

// Handed off, the instance and its watches are left as they are: the
// program's end lets its hold go, and the helper's end the rest.
void FileWatch::release() {
  if (!handedoff_) {
    close();
    if (fd_ >= 0) ::close(fd_);
  }
  watched_.clear();
  fd_ = -1;
}

void FileWatch::handoff() {
#ifdef __linux__
  if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || handedoff_) return;
  // The kernel tears an instance down when its last holder lets it go, and
  // waits then for every watch to be released, longer the busier the
  // machine is: with the program as its last holder, the prompt came only
  // after that wait. A small process holds it too, in a session of its
  // own, with nothing else open; the kernel ends it once the program has
  // ended (PR_SET_PDEATHSIG), and the teardown is then its, waited for by
  // nobody.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    ::setsid();
    if (fd_ > 0) ::close_range(0, static_cast<unsigned>(fd_) - 1, 0);
    ::close_range(static_cast<unsigned>(fd_) + 1, ~0u, 0);
    for (;;) ::pause();
  }
  handedoff_ = true;
#endif
}

bool FileWatch::watch() {
#ifdef __linux__
  close();
  if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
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
    // A watch of the folders watched now went (not one taken off before).
    const int wd = e.wd;
    const bool current = std::any_of(watched_.begin(), watched_.end(),
                                     [wd](const Watched& w) { return w.watch == wd; });
    if (current && (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) folderlost_ = true;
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
