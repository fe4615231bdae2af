// SPDX-License-Identifier: MIT
// The DOS file layer on Unix: POSIX descriptors; a name is looked up in
// any spelling by reading its directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/names.hpp"
#include "platform/systemfiles.hpp"

namespace psri::dos::system {

std::int64_t seek(int fd, std::int64_t offset) noexcept {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}
int read(int fd, void* buffer, std::size_t count) noexcept {
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}
std::int64_t size(int fd) noexcept {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}
void close(int fd) noexcept {
  ::close(fd);
}

// Opens one exact path as a readable regular file, or returns -1. The open
// does not block, so a FIFO without a writer can't hang the program.
int openregular(const char* path) noexcept {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Looks the last component of name up in its directory, ignoring case.
// The path opened is left in path.
int openanycase(const char* name, std::array<char, kNameMax>& path) noexcept {
  const std::size_t length = std::strlen(name);
  if (length == 0 || length >= kNameMax) return -1;
  const char* slash = std::strrchr(name, '/');
  const char* base = slash ? slash + 1 : name;
  if (*base == '\0') return -1;

  std::array<char, kNameMax> dir{};
  if (slash) {
    const auto dirlength = static_cast<std::size_t>(slash - name);
    std::memcpy(dir.data(), name, dirlength == 0 ? 1 : dirlength);  // "/" stays "/"
  } else {
    dir[0] = '.';
  }

  // The spelling in capitals comes first.
  std::memcpy(path.data(), name, length + 1);
  for (char* p = path.data() + (base - name); *p; ++p) *p = upper(*p);
  if (std::strcmp(path.data(), name) != 0) {
    const int fd = openregular(path.data());
    if (fd >= 0) return fd;
  }

  // Then every other spelling in byte order, so the choice does not depend
  // on the order the directory lists its entries in. One that is not a
  // readable regular file (a directory, a FIFO, a link to nowhere, a file
  // without read access) is passed over for the next.
  std::array<char, 256> last{};  // the spelling tried last; empty before the first
  for (;;) {
    DIR* d = ::opendir(dir.data());
    if (!d) return -1;
    std::array<char, 256> next{};
    bool found = false;
    while (const dirent* entry = ::readdir(d)) {
      if (!samename(entry->d_name, base)) continue;
      if (std::strlen(entry->d_name) >= next.size()) continue;
      if (last[0] != '\0' && std::strcmp(entry->d_name, last.data()) <= 0) continue;
      if (!found || std::strcmp(entry->d_name, next.data()) < 0) {
        std::snprintf(next.data(), next.size(), "%s", entry->d_name);
        found = true;
      }
    }
    ::closedir(d);
    if (!found) return -1;
    last = next;
    const int written = std::snprintf(path.data(), path.size(), "%.*s%s",
                                      static_cast<int>(base - name), name, next.data());
    if (written < 0 || static_cast<std::size_t>(written) >= path.size()) return -1;
    if (std::strcmp(next.data(), base) == 0) continue;  // the exact name, tried first
    const int fd = openregular(path.data());
    if (fd >= 0) return fd;
  }
}

// The length of the hole (bytes that read as zeros without being stored)
// at the position, or 0 when data is there or the system can't tell.
std::int64_t holeat(int fd, std::int64_t position) noexcept {
  const off_t data = ::lseek(fd, static_cast<off_t>(position), SEEK_DATA);
  if (data >= 0) return data - position;
  if (errno != ENXIO) return 0;
  // No data after the position: a hole up to the end of the file.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= position) return 0;
  return st.st_size - position;
}

}  // namespace psri::dos::system
