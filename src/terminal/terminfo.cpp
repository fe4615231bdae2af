// SPDX-License-Identifier: MIT
#include "terminal/terminfo.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/keys.hpp"

// term.h defines many lower-case macros; it comes last and only here.
#include <curses.h>
#include <term.h>

namespace psri {

namespace {

bool present(const char* s) noexcept {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

// A message naming TERM's value, its bytes shown safely: anything but
// printable ASCII as '?', cut to a length a line can take.
const char* termmessage(char (&buffer)[160], const char* format, const char* term) noexcept {
  char name[64];
  std::size_t n = 0;
  for (; term[n] && n + 1 < sizeof name; ++n) {
    const auto c = static_cast<unsigned char>(term[n]);
    name[n] = c >= 0x20 && c < 0x7F && c != '\'' ? static_cast<char>(c) : '?';
  }
  name[n] = '\0';
  std::snprintf(buffer, sizeof buffer, format, name);
  return buffer;
}

}  // namespace

bool xtermlike(const char* term) noexcept {
  if (!term) return false;
  static constexpr const char* kEmulators[] = {"xterm-kitty", "xterm-ghostty", "alacritty",
                                               "foot",        "wezterm",       "contour"};
  for (const char* e : kEmulators) {
    if (std::strcmp(term, e) == 0) return true;
  }
  return std::strncmp(term, "xterm-", 6) == 0 && term[6] != '\0';
}

TerminalFacts builtinxterm() noexcept {
  // As ncurses describes xterm-256color: 256 colours, a scroll region,
  // erasing in the background colour, the VT100 line-drawing set, the
  // alternate screen, and xterm's mouse. Its keys send the CSI and SS3
  // forms the decoder knows without being told.
  TerminalFacts facts;
  facts.usable = true;
  facts.colors = 256;
  facts.scrollregion = true;
  facts.erase = true;
  facts.enterlines = "\x1b(0";
  facts.leavelines = "\x1b(B";
  facts.acspairs = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  facts.enteralternate = "\x1b[?1049h\x1b[22;0;0t";
  facts.leavealternate = "\x1b[?1049l\x1b[23;0;0t";
  facts.xtermmouse = true;
  return facts;
}

TerminalFacts loadterminfo(int fd) noexcept {
  TerminalFacts facts;
  static char why[160];
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    facts.why = "TERM is not set";
    return facts;
  }
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) {
    if (!xtermlike(term)) {
      facts.why = termmessage(why, "TERM '%s' is unknown", term);
      return facts;
    }
    static char note[160];
    facts = builtinxterm();
    facts.note = termmessage(note, "TERM '%s' is not in terminfo; drew as xterm-256color", term);
    return facts;
  }
  // A dumb terminal has no cursor addressing: nothing can be drawn on it.
  if (!present(tigetstr(const_cast<char*>("cup")))) {
    facts.why = termmessage(why, "TERM '%s' can't place the cursor", term);
    return facts;
  }
  facts.usable = true;
  facts.colors = tigetnum(const_cast<char*>("colors"));
  facts.scrollregion = present(tigetstr(const_cast<char*>("csr")));
  const auto string = [](const char* name) -> const char* {
    const char* s = tigetstr(const_cast<char*>(name));
    return present(s) ? s : nullptr;
  };
  facts.erase = tigetflag(const_cast<char*>("bce")) > 0 && string("ech") != nullptr;
  facts.enablelines = string("enacs");
  facts.enterlines = string("smacs");
  facts.leavelines = string("rmacs");
  facts.acspairs = string("acsc");
  facts.enteralternate = string("smcup");
  facts.leavealternate = string("rmcup");
  facts.xtermmouse = string("kmous") != nullptr;

  struct Name {
    const char* capability;
    std::uint8_t scancode;
  };
  static constexpr Name kNames[] = {
      {"kcuu1", scan::kUp},    {"kcud1", scan::kDown},  {"kcub1", scan::kLeft},
      {"kcuf1", scan::kRight}, {"khome", scan::kHome},  {"kend", scan::kEnd},
      {"kpp", scan::kPgUp},    {"knp", scan::kPgDn},    {"kich1", scan::kIns},
      {"kdch1", scan::kDel},   {"kf1", scan::kF1},      {"kf2", scan::kF1 + 1},
      {"kf3", scan::kF1 + 2},  {"kf4", scan::kF1 + 3},  {"kf5", scan::kF1 + 4},
      {"kf6", scan::kF1 + 5},  {"kf7", scan::kF1 + 6},  {"kf8", scan::kF1 + 7},
      {"kf9", scan::kF1 + 8},  {"kf10", scan::kF1 + 9},
  };
  for (const Name& n : kNames) {
    const char* s = tigetstr(const_cast<char*>(n.capability));
    if (!present(s) || facts.keycount == static_cast<int>(facts.keys.size())) continue;
    facts.keys[static_cast<std::size_t>(facts.keycount++)] = {s, n.scancode};
  }
  return facts;
}

int terminfocolors(int fd) noexcept {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return xtermlike(std::getenv("TERM")) ? 256 : -1;
  return tigetnum(const_cast<char*>("colors"));
}

}  // namespace psri
