// SPDX-License-Identifier: MIT
#include "terminal/signals.hpp"

#include <cerrno>
#include <initializer_list>

#include "platform/fatalsignals.hpp"

namespace psri::signals {

namespace {

// Set once by install, read by the handlers.
TerminalHooks hooks;
volatile sig_atomic_t repaint = 0;
sigset_t mask;

void onfatal(int sig) noexcept {
  hooks.restore();
  // SA_RESETHAND put the default action back: raising again ends the
  // program with the signal's own status (and core dump, where it has one).
  ::raise(sig);
}

void installstop() noexcept;

// The stops a handler can see: a stop from the terminal's side (Ctrl+Z is
// a key here, so kill -TSTP) and the stops of a program in the background
// that reads or sets the terminal (SIGTTIN, SIGTTOU).
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Puts the terminal back (the normal screen, the cursor, line mode), stops,
// and on the way on takes raw mode again and repaints. In an orphaned
// process group the kernel drops the stop and raise comes straight back;
// the terminal then needs the same.
void onstop(int sig) noexcept {
  const int err = errno;
  hooks.restore();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  installstop();
  hooks.rawmode();
  repaint = 1;
  errno = err;
}

void installstop() noexcept {
  struct sigaction sa {};
  sa.sa_handler = onstop;
  sigemptyset(&sa.sa_mask);
  for (const int sig : kStopSignals) ::sigaction(sig, &sa, nullptr);
}

// A stop by SIGSTOP passes no handler, and the shell
// resets the terminal meanwhile: whatever state it is in now, set the modes
// again and repaint every cell.
void oncontinue(int) noexcept {
  const int err = errno;
  installstop();
  hooks.rawmode();
  repaint = 1;
  errno = err;
}

void onresize(int) noexcept {
  repaint = 1;
}

}  // namespace

void install(const TerminalHooks& terminal) noexcept {
  hooks = terminal;
  struct sigaction fatal {};
  fatal.sa_handler = onfatal;
  fatal.sa_flags = SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  // Every signal whose default action ends the process (SIGKILL can't be
  // caught), the real-time ones included.
  forfatalsignals([&](int sig) { catchunlessignored(sig, fatal); });
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  installstop();
  sa.sa_handler = oncontinue;
  ::sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = onresize;
  ::sigaction(SIGWINCH, &sa, nullptr);

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGCONT);
  ::sigprocmask(SIG_BLOCK, &set, &mask);
  sigdelset(&mask, SIGWINCH);
  sigdelset(&mask, SIGCONT);
}

const sigset_t& waitmask() noexcept {
  return mask;
}

bool takerepaint() noexcept {
  if (!repaint) return false;
  repaint = 0;
  return true;
}

}  // namespace psri::signals
