// SPDX-License-Identifier: MIT
// The viewer's signal handling: every signal that would end the program
// puts the terminal back first; a stop and a continue take raw mode again
// and ask for a repaint; a resize asks for one too.
#pragma once

#include <signal.h>

namespace psri::signals {

// What the handlers do to the terminal. Both are called from signal
// handlers, so both must be async-signal-safe.
struct TerminalHooks {
  void (*restore)() noexcept = nullptr;  // back as it was found
  void (*rawmode)() noexcept = nullptr;  // the program's modes again
};

// Installs the handlers; called once, before raw mode is first taken.
// SIGWINCH and SIGCONT are blocked from then on but while waiting for a key
// (waitmask), so that neither is missed between a check and the wait.
void install(const TerminalHooks& hooks) noexcept;

// The signal mask to wait for a key with.
[[nodiscard]] const sigset_t& waitmask() noexcept;

// Whether the terminal must be drawn again whole since the last call:
// after a resize, or after a stop and a continue. Clears the request.
[[nodiscard]] bool takerepaint() noexcept;

}  // namespace psri::signals
