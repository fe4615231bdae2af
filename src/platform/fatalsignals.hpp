// SPDX-License-Identifier: MIT
// The signals whose default action ends the program, for the handlers that
// must put something right first: the terminal's modes, a temporary file.
// One list, so that the viewer and the tool never disagree on it.
#pragma once

#include <signal.h>

namespace psri {

// Every such signal but SIGKILL (which can't be caught) and the real-time
// ones, whose range is known only at run time (forfatalsignals adds them).
inline constexpr int kFatalSignals[] = {
    SIGTERM, SIGHUP,    SIGQUIT, SIGINT,  SIGABRT, SIGSEGV,   SIGBUS,  SIGFPE,
    SIGILL,  SIGTRAP,   SIGSYS,  SIGXCPU, SIGXFSZ, SIGPIPE,   SIGUSR1, SIGUSR2,
    SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
};

// Calls f with every signal whose default action ends the program, the
// real-time ones included.
template <typename F>
void forfatalsignals(F f) {
  for (const int sig : kFatalSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// Installs action for sig, unless the program's parent set sig to be
// ignored (nohup's SIGHUP): such a signal stays ignored.
inline void catchunlessignored(int sig, const struct sigaction& action) noexcept {
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  ::sigaction(sig, &action, nullptr);
}

}  // namespace psri
