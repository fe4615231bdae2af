// SPDX-License-Identifier: MIT
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/systemfiles.hpp"

namespace psri::dos {

namespace {

constexpr std::size_t kSlots = 8;
constexpr std::size_t kBufferSize = 64 * 1024;

// A file's slot. Its read buffer is allocated when a file is opened in it
// (a view of memory needs none) and freed when it is closed: thread-local
// storage is set up whole for every thread, so eight 64 KiB buffers held
// in it would be half a megabyte of memory touched at each thread's start,
// the viewer's included, for the one file it reads.
struct Slot {
  bool used = false;
  int fd = 0;                              // -1 for a memory view
  const std::uint8_t* memory = nullptr;    // the view's bytes
  std::int64_t length = 0;                 // the view's length
  std::int64_t position = 0;               // the logical position
  std::int64_t bufferstart = 0;            // file offset of buffer[0]
  std::size_t bufferfill = 0;              // valid bytes in buffer
  std::int64_t end = 0;                    // where a read found the end, once it has; -1 before
  std::unique_ptr<std::uint8_t[]> buffer;  // kBufferSize bytes for a file; none for a view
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
    if (fd >= 0) {
      s.buffer.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
      if (!s.buffer) {
        s.used = false;
        return -1;
      }
    }
    return static_cast<std::int16_t>(i + 1);
  }
  return -1;
}

bool refill(Slot& s) noexcept {
  if (s.fd < 0) return false;
  // Past a known end nothing more is read: the formatter's passes after the
  // text's last byte cost no system call.
  if (s.end >= 0 && s.position >= s.end) return false;
  if (system::seek(s.fd, s.position) < 0) return false;
  const int n = system::read(s.fd, s.buffer.get(), kBufferSize);
  s.bufferstart = s.position;
  s.bufferfill = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n == 0) s.end = s.position;
  return s.bufferfill > 0;
}

// Opens name as open does; the path opened is left in path.
int openname(const char* name, std::array<char, kNameMax>& path) noexcept {
  int fd = system::openregular(name);
  if (fd >= 0) {
    std::snprintf(path.data(), path.size(), "%s", name);
    return fd;
  }
  return system::openanycase(name, path);
}

}  // namespace

std::int16_t open(const char* name, int access) noexcept {
  if (access != kReadOnly || name == nullptr) return -1;
  std::array<char, kNameMax> path{};
  const int fd = openname(name, path);
  if (fd < 0) return -1;
  const std::int16_t handle = claim(fd, nullptr, 0);
  if (handle < 0) system::close(fd);
  return handle;
}

bool openedname(const char* name, std::string& path) {
  std::array<char, kNameMax> found{};
  const int fd = name ? openname(name, found) : -1;
  if (fd < 0) return false;
  system::close(fd);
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
  // A run of bytes at a time: what the view or the buffer holds from the
  // position on, copied whole.
  while (done < count) {
    const std::uint8_t* from = nullptr;
    std::int64_t ready = 0;
    if (s->fd < 0) {
      from = s->memory + s->position;
      ready = s->length - s->position;
      if (ready <= 0) break;
    } else {
      const std::int64_t into = s->position - s->bufferstart;
      if (into < 0 || into >= static_cast<std::int64_t>(s->bufferfill)) {
        if (!refill(*s)) break;
        continue;
      }
      from = s->buffer.get() + into;
      ready = static_cast<std::int64_t>(s->bufferfill) - into;
    }
    const auto n = static_cast<unsigned>(std::min<std::int64_t>(ready, count - done));
    std::memcpy(out + done, from, n);
    done += n;
    s->position += n;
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
        const std::int64_t hole = stop != 0 ? system::holeat(s->fd, s->position) : 0;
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
      data = s->buffer.get() + into;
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
    length = system::size(s->fd);
    if (length < 0) return -1;
  }
  return length > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(length);
}

void close(std::int16_t handle) noexcept {
  Slot* s = slot(handle);
  if (!s) return;
  if (s->fd >= 0) system::close(s->fd);
  s->used = false;
  s->fd = -1;
  s->memory = nullptr;
  s->buffer.reset();
}

}  // namespace psri::dos
