// SPDX-License-Identifier: MIT
#include "terminal/terminfo.hpp"

#include "terminal/keys.hpp"

// term.h defines many lower-case macros; it comes last and only here.
#include <curses.h>
#include <term.h>

namespace psri {

namespace {

bool present(const char* s) noexcept {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

}  // namespace

TerminalFacts loadterminfo(int fd) noexcept {
  TerminalFacts facts;
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return facts;
  // A dumb terminal has no cursor addressing: nothing can be drawn on it.
  if (!present(tigetstr(const_cast<char*>("cup")))) return facts;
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
  if (setupterm(nullptr, fd, &error) != OK) return -1;
  return tigetnum(const_cast<char*>("colors"));
}

}  // namespace psri
