// SPDX-License-Identifier: MIT
// Writing to the terminal device, whole or not at all.
#pragma once

#include <cstddef>

namespace psri {

// Writes all of data to fd, going on after an interruption and waiting
// while a non-blocking descriptor is full. Returns false when the device
// refuses the bytes (a hang-up, a closed pty, any other error): nothing
// more can be shown there. Async-signal-safe: only write and poll.
[[nodiscard]] bool writeall(int fd, const char* data, std::size_t size) noexcept;

}  // namespace psri
