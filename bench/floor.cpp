// SPDX-License-Identifier: MIT
// The floor for key latency: a raw-mode program that answers every read of
// keys with one byte and does nothing else. 'q' ends it.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (fd < 0) return 2;
  struct termios saved {};
  if (::tcgetattr(fd, &saved) != 0) return 2;
  struct termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(fd, TCSAFLUSH, &raw);
  char keys[256];
  for (;;) {
    const ssize_t n = ::read(fd, keys, sizeof keys);
    if (n <= 0 || keys[0] == 'q') break;
    if (::write(fd, ".", 1) != 1) break;
  }
  ::tcsetattr(fd, TCSAFLUSH, &saved);
  return 0;
}
