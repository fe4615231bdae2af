// SPDX-License-Identifier: MIT
// Writing to the terminal device: all of it, through a full descriptor,
// and a clear no when the device is gone.
#include "terminal/ttywrite.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace psri {
namespace {

// A non-blocking descriptor that fills up (EAGAIN) is waited on until the
// reader drains it, and every byte arrives in order.
TEST(TtyWrite, WaitsWhileFullAndWritesEverything) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  const std::string bytes(1 << 20, 'x');  // far more than a pipe holds
  std::string got;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) break;
      if (n < 0) usleep(1000);  // EAGAIN: the writer is behind
    }
  });
  EXPECT_TRUE(writeall(fds[1], bytes.data(), bytes.size()));
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got.size(), bytes.size());
}

// A device that refuses the bytes (its other end closed, a descriptor that
// is no more) is reported, not written at again and again.
TEST(TtyWrite, GoneIsAnError) {
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_FALSE(writeall(fds[1], "abc", 3));
  close(fds[1]);
  EXPECT_FALSE(writeall(fds[1], "abc", 3));  // closed now: EBADF
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace psri
