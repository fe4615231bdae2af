// SPDX-License-Identifier: MIT
// The real terminal: shows the emulated screen and reads its keys as DOS
// key codes. One backend is built for each platform (unixterminal.cpp:
// terminfo and termios; winconsole.cpp: the Windows console); the viewer
// and the tool see only this interface.
//
// The terminal is put into a raw mode with the cursor hidden while the
// program owns it, and put back on every way out: a normal end, a signal or
// console event that ends the program, an abort or a crash.
#pragma once

#include <cstdint>

#include "platform/codepages.hpp"
#include "platform/console.hpp"
#include "platform/wakeup.hpp"

namespace psri {

// Where the key loop gets its codes from: the terminal, or a test's script.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for a key and returns one code per call, 0-255; a key without a
  // character gives 0 and then its scan code.
  virtual std::uint8_t getch() = 0;
};

// The screen's rows a terminal of 24 rows shows: all but the last, the
// frame's bottom edge, which carries nothing to read.
inline constexpr int kShortRows = kRows - 1;

class Terminal : public KeySource {
 public:
  struct Options {
    // Rows scrolltop to scrollbottom may be moved by scrolling the
    // terminal, where it can; 0: none.
    int scrolltop = 0, scrollbottom = 0;
    // Draw on the terminal's alternate screen, where it has one, so that
    // the screen from before comes back at the end.
    bool alternatescreen = false;
    // Ask the terminal to send the mouse wheel as Up and Down, where it can.
    bool wheelkeys = false;
    // Where the terminal shows no colours, what is told by colour alone is
    // drawn differently: called on a copy of the screen before it is shown.
    void (*nocolor)(Console& con) noexcept = nullptr;
  };

  // Takes over the terminal and shows con from now on. Returns nullptr on
  // success, else a short reason why no usable terminal is there.
  [[nodiscard]] virtual const char* start(const Console& con, const Options& options) noexcept = 0;

  using Wakeup = psri::Wakeup;
  // Brings the terminal up to date and waits for the next code; returns -1
  // when the wakeup's handle is ready or its interval has passed first.
  virtual int waitkey(const Wakeup& wakeup) = 0;

  // waitkey with nothing else to wake for.
  std::uint8_t getch() final {
    int code;
    while ((code = waitkey({})) < 0) {
    }
    return static_cast<std::uint8_t>(code);
  }

  // Puts the terminal back as it was: on the normal screen, blank, with the
  // cursor shown at the top-left corner; on the alternate screen, the
  // screen from before.
  virtual void finish() noexcept = 0;

  // Suspends the program as the shell's job control would (Ctrl+Z in a
  // pager): the terminal given back until it goes on, then taken and
  // repainted. Where there is no job control (Windows), nothing.
  virtual void suspend() noexcept {}

  // Shows the screen's bytes in the code page's glyphs from now on (the
  // tool's view of a review written in another); code page 437 until told.
  virtual void setcodepage(const codepage::CodePage& page) noexcept = 0;

  // A line to tell on standard error once the terminal is given back, or
  // null: how the screen was drawn where that is not what was asked for.
  [[nodiscard]] virtual const char* note() const noexcept { return nullptr; }
};

// The terminal of the platform the program was built for; one for the run.
[[nodiscard]] Terminal& systemterminal() noexcept;

// Whether standard output is a terminal (a console on Windows).
[[nodiscard]] bool stdoutisterminal() noexcept;

// Whether standard output and standard error lead to one place (one
// terminal, one log), where a message must not run on from the output.
[[nodiscard]] bool stdoutsharesstderr() noexcept;

// Where the program's console is its own (on Windows: a double-click in
// Explorer started it, and the window closes with it), says "Press any key
// to close this window." and waits for a key, so that the last message can
// be read; elsewhere, and where the program was started from a shell,
// nothing. Called before an end with an error.
void holdownconsole() noexcept;

// Whether the program's console is its own (Windows: started by a
// double-click); false elsewhere.
[[nodiscard]] bool ownconsole() noexcept;

// How many colours the terminal on standard output shows, by what it tells
// of itself; -1 when it tells nothing (no terminal, an unknown one).
[[nodiscard]] int outputcolors() noexcept;

}  // namespace psri
