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

// Ctrl+Z is a key here, so a stop comes from outside (kill -TSTP): put the
// terminal back, stop, and on the way on take raw mode again and repaint.
// In an orphaned process group the kernel drops the stop and raise comes
// straight back; the terminal then needs the same.
void onstop(int) noexcept {
  const int err = errno;
  hooks.restore();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  installstop();
  hooks.rawmode();
  repaint = 1;
  errno = err;
}

void installstop() noexcept {
  struct sigaction sa {};
  sa.sa_handler = onstop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, nullptr);
}

// A stop by SIGSTOP, SIGTTIN or SIGTTOU passes no handler, and the shell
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
  // caught), the real-time ones included. One that the parent set to be
  // ignored (nohup's SIGHUP) stays ignored.
  const auto catchfatal = [&](int sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    ::sigaction(sig, &fatal, nullptr);
  };
  forfatalsignals(catchfatal);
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
