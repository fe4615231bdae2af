// SPDX-License-Identifier: MIT
// The operating system's side of the DOS file layer: opening a path as a
// readable regular file (and review.dat in any spelling), and the calls on
// the descriptor it gives. One implementation a platform:
// systemfiles_unix.cpp, systemfiles_windows.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace psri::dos {

// The longest path the layer opens, with its terminating NUL.
inline constexpr std::size_t kNameMax = 4096;

namespace system {

// One exact path as a readable regular file, or -1.
[[nodiscard]] int openregular(const char* path) noexcept;
// The last component of name in any spelling, where the file system tells
// spellings apart (the spelling in capitals first, then the others in byte
// order), or -1; the path opened is left in path.
[[nodiscard]] int openanycase(const char* name, std::array<char, kNameMax>& path) noexcept;
// Moves to offset from the start; -1 on failure.
[[nodiscard]] std::int64_t seek(int fd, std::int64_t offset) noexcept;
// Reads up to count bytes: how many, 0 at the end, -1 on failure.
[[nodiscard]] int read(int fd, void* buffer, std::size_t count) noexcept;
// The file's size, or -1.
[[nodiscard]] std::int64_t size(int fd) noexcept;
void close(int fd) noexcept;
// The length of the hole (bytes that read as zeros without being stored)
// at position, or 0 when data is there or the system can't tell.
[[nodiscard]] std::int64_t holeat(int fd, std::int64_t position) noexcept;

}  // namespace system
}  // namespace psri::dos
