// SPDX-License-Identifier: MIT
#include "terminal/ttywrite.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace psri {

bool writeall(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // Full: wait until it drains, unless it went away meanwhile.
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, -1);
      if (ready < 0 && errno != EINTR) return false;
      if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace psri
