// SPDX-License-Identifier: MIT
// The DOS file layer on Windows: the C runtime's descriptors, in binary
// mode, opened by UTF-16 names.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <string>

#include "platform/systemfiles.hpp"
#include "platform/widepath.hpp"

namespace psri::dos::system {

std::int64_t seek(int fd, std::int64_t offset) noexcept {
  return ::_lseeki64(fd, offset, SEEK_SET);
}
int read(int fd, void* buffer, std::size_t count) noexcept {
  return ::_read(fd, buffer, static_cast<unsigned>(count));
}
std::int64_t size(int fd) noexcept {
  struct _stat64 st {};
  return ::_fstat64(fd, &st) == 0 ? st.st_size : -1;
}
void close(int fd) noexcept {
  ::_close(fd);
}

// Opens one exact path as a readable regular file, in binary mode, or
// returns -1. The path is UTF-8, opened by its UTF-16 name.
int openregular(const char* path) noexcept {
  std::wstring wide;
  try {
    if (!widenpath(path, wide)) return -1;
  } catch (...) {
    return -1;
  }
  const int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -1;
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    return -1;
  }
  return fd;
}

// Windows' file systems ignore case: the exact open found any spelling.
int openanycase(const char*, std::array<char, kNameMax>&) noexcept {
  return -1;
}

// The length of the hole (bytes that read as zeros without being stored)
// at the position, or 0 when data is there or the system can't tell.
std::int64_t holeat(int fd, std::int64_t position) noexcept {
  (void)fd;
  (void)position;
  return 0;
}

}  // namespace psri::dos::system
