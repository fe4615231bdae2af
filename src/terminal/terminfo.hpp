// SPDX-License-Identifier: MIT
// Facts about the terminal from its terminfo description.
#pragma once

#include <array>
#include <cstdint>

namespace psri {

struct TerminalFacts {
  bool usable = false;        // known to terminfo and able to address the cursor
  const char* why = nullptr;  // when not usable: why, naming TERM's value
  // When usable through the description built into the program, for an
  // emulator terminfo lacks: the line that says so.
  const char* note = nullptr;
  int colors = 0;             // the colour count it announces
  bool scrollregion = false;  // it can scroll a band of rows (DECSTBM)
  bool erase = false;         // it erases in the current background (bce) and has ech
  // The line-drawing set: enable it (enacs), enter and leave it (smacs, rmacs), and the pairs
  // of name and byte the terminal draws each line with (acsc). Null: none.
  const char* enablelines = nullptr;  // enacs: makes the set available, where needed
  const char* enterlines = nullptr;
  const char* leavelines = nullptr;
  const char* acspairs = nullptr;
  // The alternate screen: enter it (smcup) and leave it (rmcup). Null: none.
  const char* enteralternate = nullptr;
  const char* leavealternate = nullptr;
  // It reports the mouse as xterm does (kmous), and so knows xterm's
  // private modes for the wheel.
  bool xtermmouse = false;
  // Key strings the description names, with the DOS scan code of each key.
  struct Key {
    const char* sequence = nullptr;
    std::uint8_t scancode = 0;
  };
  std::array<Key, 24> keys{};
  int keycount = 0;
};

// Looks the terminal named by TERM up for the descriptor fd. An
// xterm-compatible emulator that terminfo lacks (xterm-kitty,
// xterm-ghostty, alacritty, foot, wezterm, contour, any xterm-*) is drawn
// as xterm-256color, from a description built into the program.
[[nodiscard]] TerminalFacts loadterminfo(int fd) noexcept;

// Whether TERM's value names an emulator drawn as xterm-256color when
// terminfo lacks it.
[[nodiscard]] bool xtermlike(const char* term) noexcept;

// xterm-256color's facts, as the program knows them without terminfo.
[[nodiscard]] TerminalFacts builtinxterm() noexcept;

// The colour count terminfo gives for the terminal TERM names, or -1 when
// TERM is unset or unknown. fd is only used to ask for the size.
[[nodiscard]] int terminfocolors(int fd) noexcept;

}  // namespace psri
