// SPDX-License-Identifier: MIT
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>

#include "platform/widepath.hpp"
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace psri::dos {

namespace {

constexpr std::size_t kSlots = 8;
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kNameMax = 4096;

// All zeros until claimed, so that each thread's slots start as zeroed
// memory rather than as a copy of an image.
struct Slot {
  bool used = false;
  int fd = 0;                            // -1 for a memory view
  const std::uint8_t* memory = nullptr;  // the view's bytes
  std::int64_t length = 0;               // the view's length
  std::int64_t position = 0;             // the logical position
  std::int64_t bufferstart = 0;          // file offset of buffer[0]
  std::size_t bufferfill = 0;            // valid bytes in buffer
  std::int64_t end = 0;                  // where a read found the end, once it has; -1 before
  std::array<std::uint8_t, kBufferSize> buffer{};
};

// Each thread has files of its own: psri-tool reads and lays out reviews on
// several threads at once; the viewer has one.
thread_local std::array<Slot, kSlots> slots;

Slot* slot(std::int16_t handle) noexcept {
  if (handle < 1 || static_cast<std::size_t>(handle) > kSlots) return nullptr;
  Slot& s = slots[static_cast<std::size_t>(handle - 1)];
  return s.used ? &s : nullptr;
}

std::int16_t claim(int fd, const std::uint8_t* memory, std::int64_t length) noexcept {
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& s = slots[i];
    if (s.used) continue;
    s.used = true;
    s.fd = fd;
    s.memory = memory;
    s.length = length;
    s.position = 0;
    s.bufferstart = 0;
    s.bufferfill = 0;
    s.end = -1;
    return static_cast<std::int16_t>(i + 1);
  }
  return -1;
}

// The system's calls on a descriptor, by the same names on every platform.
#ifdef _WIN32
std::int64_t systemseek(int fd, std::int64_t offset) noexcept {
  return ::_lseeki64(fd, offset, SEEK_SET);
}
int systemread(int fd, void* buffer, std::size_t count) noexcept {
  return ::_read(fd, buffer, static_cast<unsigned>(count));
}
std::int64_t systemsize(int fd) noexcept {
  struct _stat64 st {};
  return ::_fstat64(fd, &st) == 0 ? st.st_size : -1;
}
void systemclose(int fd) noexcept {
  ::_close(fd);
}
#else
std::int64_t systemseek(int fd, std::int64_t offset) noexcept {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}
int systemread(int fd, void* buffer, std::size_t count) noexcept {
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}
std::int64_t systemsize(int fd) noexcept {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}
void systemclose(int fd) noexcept {
  ::close(fd);
}
#endif

#ifdef _WIN32
// Opens one exact path as a readable regular file, in binary mode, or
// returns -1. The path is UTF-8, opened by its UTF-16 name.
int openregular(const char* path) noexcept {
  std::wstring wide;
  try {
    if (!widen(path, wide)) return -1;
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
#else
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
#endif

#ifdef _WIN32
// Windows' file systems ignore case: the exact open found any spelling.
int openanycase(const char*, std::array<char, kNameMax>&) noexcept {
  return -1;
}
#else
unsigned char upper(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool sameignoringcase(const char* a, const char* b) noexcept {
  for (; *a && *b; ++a, ++b) {
    if (upper(static_cast<unsigned char>(*a)) != upper(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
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
  for (char* p = path.data() + (base - name); *p; ++p)
    *p = static_cast<char>(upper(static_cast<unsigned char>(*p)));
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
      if (!sameignoringcase(entry->d_name, base)) continue;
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
#endif

bool refill(Slot& s) noexcept {
  if (s.fd < 0) return false;
  // Past a known end nothing more is read: the formatter's passes after the
  // text's last byte cost no system call.
  if (s.end >= 0 && s.position >= s.end) return false;
  if (systemseek(s.fd, s.position) < 0) return false;
  const int n = systemread(s.fd, s.buffer.data(), s.buffer.size());
  s.bufferstart = s.position;
  s.bufferfill = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n == 0) s.end = s.position;
  return s.bufferfill > 0;
}

// The length of the hole (bytes that read as zeros without being stored)
// at the position, or 0 when data is there or the system can't tell.
std::int64_t holeat(const Slot& s) noexcept {
#ifdef _WIN32
  (void)s;
  return 0;
#else
  const off_t data = ::lseek(s.fd, static_cast<off_t>(s.position), SEEK_DATA);
  if (data >= 0) return data - s.position;
  if (errno != ENXIO) return 0;
  // No data after the position: a hole up to the end of the file.
  struct stat st {};
  if (::fstat(s.fd, &st) != 0 || st.st_size <= s.position) return 0;
  return st.st_size - s.position;
#endif
}

}  // namespace

// Opens name as open does; the path opened is left in path.
int openname(const char* name, std::array<char, kNameMax>& path) noexcept {
  int fd = openregular(name);
  if (fd >= 0) {
    std::snprintf(path.data(), path.size(), "%s", name);
    return fd;
  }
  return openanycase(name, path);
}

std::int16_t open(const char* name, int access) noexcept {
  if (access != kReadOnly || name == nullptr) return -1;
  std::array<char, kNameMax> path{};
  const int fd = openname(name, path);
  if (fd < 0) return -1;
  const std::int16_t handle = claim(fd, nullptr, 0);
  if (handle < 0) systemclose(fd);
  return handle;
}

bool openedname(const char* name, std::string& path) {
  std::array<char, kNameMax> found{};
  const int fd = name ? openname(name, found) : -1;
  if (fd < 0) return false;
  systemclose(fd);
  path = found.data();
  return true;
}

std::int16_t openmemory(std::span<const std::uint8_t> bytes) noexcept {
  return claim(-1, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

int read(std::int16_t handle, void* destination, unsigned count) noexcept {
  Slot* s = slot(handle);
  if (!s) return -1;
  auto* out = static_cast<std::uint8_t*>(destination);
  unsigned done = 0;
  while (done < count) {
    if (s->fd < 0) {
      if (s->position >= s->length) break;
      out[done++] = s->memory[s->position++];
      continue;
    }
    const std::int64_t into = s->position - s->bufferstart;
    if (into < 0 || into >= static_cast<std::int64_t>(s->bufferfill)) {
      if (!refill(*s)) break;
      continue;
    }
    out[done++] = s->buffer[static_cast<std::size_t>(into)];
    ++s->position;
  }
  return static_cast<int>(done);
}

std::int64_t readuntil(std::int16_t handle, std::uint8_t stop, void* destination, unsigned keep,
                       bool& found) noexcept {
  found = false;
  Slot* s = slot(handle);
  if (!s) return 0;
  auto* out = static_cast<std::uint8_t*>(destination);
  std::int64_t before = 0;
  for (;;) {
    // The bytes available at the position without another read.
    const std::uint8_t* data = nullptr;
    std::size_t available = 0;
    if (s->fd < 0) {
      if (s->position >= s->length) return before;
      data = s->memory + s->position;
      available = static_cast<std::size_t>(s->length - s->position);
    } else {
      const std::int64_t into = s->position - s->bufferstart;
      if (into < 0 || into >= static_cast<std::int64_t>(s->bufferfill)) {
        // A hole in a sparse file reads as zeros: when stop is not zero, it
        // is passed over whole without reading it.
        const std::int64_t hole = stop != 0 ? holeat(*s) : 0;
        if (hole > 0) {
          if (before < keep) {
            const auto fill = static_cast<std::size_t>(std::min<std::int64_t>(hole, keep - before));
            std::memset(out + before, 0, fill);
          }
          before += hole;
          s->position += hole;
          continue;
        }
        if (!refill(*s)) return before;
        continue;
      }
      data = s->buffer.data() + into;
      available = s->bufferfill - static_cast<std::size_t>(into);
    }
    const void* hit = std::memchr(data, stop, available);
    const std::size_t run =
        hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) : available;
    if (before < keep) {
      const auto room = static_cast<std::size_t>(keep - before);
      std::memcpy(out + before, data, run < room ? run : room);
    }
    before += static_cast<std::int64_t>(run);
    s->position += static_cast<std::int64_t>(run);
    if (hit) {
      ++s->position;  // past stop
      found = true;
      return before;
    }
  }
}

std::int32_t lseek(std::int16_t handle, std::int32_t offset, int origin) noexcept {
  Slot* s = slot(handle);
  if (!s) return -1;
  std::int64_t base = 0;
  if (origin == SEEK_CUR) {
    base = s->position;
  } else if (origin == SEEK_END) {
    base = filelength(handle);
  } else if (origin != SEEK_SET) {
    return -1;
  }
  const std::int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  s->position = target;
  return static_cast<std::int32_t>(target);
}

std::int32_t tell(std::int16_t handle) noexcept {
  Slot* s = slot(handle);
  if (!s) return -1;
  return s->position > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(s->position);
}

std::int32_t filelength(std::int16_t handle) noexcept {
  Slot* s = slot(handle);
  if (!s) return -1;
  std::int64_t length = s->length;
  if (s->fd >= 0) {
    length = systemsize(s->fd);
    if (length < 0) return -1;
  }
  return length > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(length);
}

void close(std::int16_t handle) noexcept {
  Slot* s = slot(handle);
  if (!s) return;
  if (s->fd >= 0) systemclose(s->fd);
  s->used = false;
  s->fd = -1;
  s->memory = nullptr;
}

}  // namespace psri::dos
