// SPDX-License-Identifier: MIT
// Byte-stream file access with DOS handle semantics over POSIX descriptors.
//
// Files are read untranslated: every byte as stored. Handles are small
// numbers of 1 or more; -1 is a failed open. Reads are served from a buffer
// inside this layer so that a byte-wise reader costs no system call a byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace psri::dos {

inline constexpr int kReadOnly = 0;

// Opens an existing regular file for reading. When the name has no exact
// match, the last component is looked up ignoring case: the spelling in
// capitals first, then any other spelling (the first in byte order).
// Anything but a readable regular file (a directory, a FIFO, a device) is a
// failed open. Returns a handle >= 1 or -1.
[[nodiscard]] std::int16_t open(const char* name, int access) noexcept;

// The path open would open for name, in the spelling found; false where
// the open would fail.
[[nodiscard]] bool openedname(const char* name, std::string& path);

// Opens a read-only view of bytes in memory with the same semantics as a
// file. The bytes must outlive the handle.
[[nodiscard]] std::int16_t openmemory(std::span<const std::uint8_t> bytes) noexcept;
inline std::int16_t openmemory(std::string_view bytes) noexcept {
  return openmemory({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Reads up to count bytes at the current position; returns the number read,
// 0 at the end of the file. Bytes of destination not read keep their content.
int read(std::int16_t handle, void* destination, unsigned count) noexcept;

// Reads past the bytes up to the next byte equal to stop and past stop
// itself, copying the first keep of them into destination. Returns how many
// bytes came before stop (all that were left, when the file ends first,
// and then found is false). Scans the read buffer, not a call a byte, so a
// long run without stop costs little.
std::int64_t readuntil(std::int16_t handle, std::uint8_t stop, void* destination, unsigned keep,
                       bool& found) noexcept;

// Moves the position; a position past the end is allowed. Returns the new
// position or -1.
std::int32_t lseek(std::int16_t handle, std::int32_t offset, int origin) noexcept;

[[nodiscard]] std::int32_t tell(std::int16_t handle) noexcept;

// The length in bytes; a file larger than a signed 32-bit length reports
// the largest such length.
[[nodiscard]] std::int32_t filelength(std::int16_t handle) noexcept;

// Releases a handle. The viewer never calls it; the tools and tests do.
void close(std::int16_t handle) noexcept;

}  // namespace psri::dos
