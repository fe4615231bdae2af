// SPDX-License-Identifier: MIT
// psri: shows the review in review.dat on an 80x25 colour text screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.hpp"
#include "platform/version.hpp"
#include "screen/panels.hpp"
#include "terminal/terminal.hpp"
#include "viewer/screenoptions.hpp"
#include "viewer/session.hpp"

namespace {

// All of the run's state, allocated before it starts.
psri::Review review;
psri::View view;

constexpr const char* kUsage =
    "Usage: psri\n"
    "Shows the game review in review.dat (any spelling of the name) in the current\n"
    "folder on an 80x25 colour text screen; 80x24 shows all but the frame's bottom edge.\n"
    "\n"
    "Keys: Down or P one row on, Up or H one row back, PgDn or Q the last page,\n"
    "PgUp or I the top. Esc quits.\n"
    "\n"
    "psri reads no arguments. To show any other file, a review source or a folder\n"
    "of reviews: psri-tool view FILE\n";

constexpr const char* kVersion = PSRI_VERSION_TEXT("psri");

constexpr const char* kArgumentsNote =
    "psri: arguments are not read; psri shows review.dat in the current folder "
    "(psri-tool view FILE shows any file)\n";

// --help or --version alone: the text, and nothing else happens.
void answerquestion(int argc, char** argv) {
  if (argc != 2) return;
  const char* text = std::strcmp(argv[1], "--help") == 0      ? kUsage
                     : std::strcmp(argv[1], "--version") == 0 ? kVersion
                                                              : nullptr;
  if (!text) return;
  const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
  std::exit(written ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace psri;
  answerquestion(argc, argv);
  // Unbuffered on a terminal, so the banner shows at once; a redirected
  // output gets both texts by the time the program ends.
  if (stdoutisterminal()) std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::fputs(kBanner, stdout);

  const std::int16_t openret = dos::open(kReviewName, dos::kReadOnly);
  if (openret < 1) {
    std::fputs(kOpenError, stdout);
    // Someone who gave a file name learns where psri looked.
    if (argc > 1) {
      std::fflush(stdout);
      std::fputs(kArgumentsNote, stderr);
    }
    std::fflush(stdout);
    holdownconsole();
    std::exit(1);
  }
  loadreview(review, openret);

  std::fflush(stdout);
  Terminal& terminal = systemterminal();
  if (const char* why = terminal.start(view.con, screenoptions(false))) {
    // The banner ends without a line break; on a shared screen the message
    // starts a line of its own.
    const bool shared = stdoutsharesstderr();
    std::fprintf(stderr, "%spsri: no usable terminal: %s\n", shared ? "\n" : "", why);
    holdownconsole();
    std::exit(2);
  }
  drawscreen(review, view);
  keyloop(review, view, terminal);
  terminal.finish();
  std::fflush(stdout);
  if (const char* note = terminal.note()) std::fprintf(stderr, "psri: %s\n", note);
  std::exit(0);
}
