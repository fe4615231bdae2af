// SPDX-License-Identifier: MIT
// psri: shows the review in review.dat on an 80x25 colour text screen.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.hpp"
#include "terminal/terminal.hpp"
#include "viewer/session.hpp"

namespace {

// All of the run's state, allocated before it starts.
psri::Session session;
psri::Terminal terminal;

// Whether two descriptors lead to one file (one terminal, one log), where
// the message must not run on from the banner.
bool samefile(int a, int b) {
  struct stat sa {
  }, sb{};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main() {
  using namespace psri;
  // Unbuffered on a terminal, so the banner shows at once; a redirected
  // output gets both texts by the time the program ends.
  if (::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::fputs(kBanner, stdout);

  const std::int16_t openret = dos::open(kReviewName, dos::kReadOnly);
  if (openret < 1) {
    std::fputs(kOpenError, stdout);
    std::exit(1);
  }
  loadreview(session, openret);

  std::fflush(stdout);
  if (const char* why = terminal.start(session.con, kWindowTop, kWindowBottom)) {
    // The banner ends without a line break; on a shared screen the message
    // starts a line of its own.
    const bool shared = samefile(STDOUT_FILENO, STDERR_FILENO);
    std::fprintf(stderr, "%spsri: no usable terminal: %s\n", shared ? "\n" : "", why);
    std::exit(2);
  }
  drawscreen(session);
  keyloop(session, terminal);
  terminal.finish();
  std::fflush(stdout);
  std::exit(0);
}
