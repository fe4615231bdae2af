// SPDX-License-Identifier: MIT
// The Windows console's key events and cells, as the console backend maps
// them: built and run on every platform.
#include "terminal/consolekeys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keycodes.hpp"

namespace psri {
namespace {

using consolekeys::KeyEvent;

std::vector<int> codesof(const KeyEvent& key) {
  std::uint8_t codes[2] = {0xEE, 0xEE};
  const int n = consolekeys::doscodes(key, codes);
  return std::vector<int>(codes, codes + n);
}

TEST(ConsoleKeys, EventsGiveTheCodesOfTheUnixDecoder) {
  using namespace consolekeys;
  const struct {
    const char* name;
    KeyEvent key;
    std::vector<int> codes;
  } cases[] = {
      {"Down", {true, kVkDown, 0, 1, false}, {0, scan::kDown}},
      {"Up", {true, kVkUp, 0, 1, false}, {0, scan::kUp}},
      {"PgDn", {true, kVkNext, 0, 1, false}, {0, scan::kPgDn}},
      {"PgUp", {true, kVkPrior, 0, 1, false}, {0, scan::kPgUp}},
      {"Home", {true, kVkHome, 0, 1, false}, {0, scan::kHome}},
      {"F1", {true, kVkF1, 0, 1, false}, {0, scan::kF1}},
      {"F10", {true, kVkF10, 0, 1, false}, {0, scan::kF1 + 9}},
      {"Shift+Tab", {true, kVkTab, u'\t', 1, true}, {0, scan::kShiftTab}},
      {"Tab", {true, kVkTab, u'\t', 1, false}, {'\t'}},
      // Esc at once, whatever character the layout reports with it.
      {"Esc", {true, kVkEscape, 0x1B, 1, false}, {kEsc}},
      {"Esc without a character", {true, kVkEscape, 0, 1, false}, {kEsc}},
      {"P", {true, 'P', u'p', 1, false}, {'p'}},
      {"Shift+Q", {true, 'Q', u'Q', 1, true}, {'Q'}},
      // With the console's processing off, Ctrl+C is a key like any other.
      {"Ctrl+C", {true, 'C', 0x03, 1, false}, {3}},
      {"Ctrl+L", {true, 'L', 0x0C, 1, false}, {12}},
      {"a letter outside ASCII", {true, 0xDE, u'ä', 1, false}, {0x84}},
      {"a character CP437 lacks", {true, 0xDE, u'€', 1, false}, {0, 0}},
      {"F11", {true, kVkF11, 0, 1, false}, {0, 133}},
      {"F24, a key DOS has no code for", {true, kVkF24, 0, 1, false}, {0, 0}},
      {"a release", {false, kVkDown, 0, 1, false}, {}},
      {"Shift alone", {true, kVkShift, 0, 1, true}, {}},
      {"Ctrl alone", {true, kVkControl, 0, 1, false}, {}},
      {"Caps Lock", {true, kVkCapital, 0, 1, false}, {}},
      {"the Windows key", {true, kVkLWin, 0, 1, false}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(codesof(c.key), c.codes) << c.name;
}

TEST(ConsoleKeys, CellsKeepTheirGlyphAndDrawBlinkingSteady) {
  const struct {
    std::uint8_t ch, attr;
    char16_t glyph;
    std::uint16_t consoleattr;
  } cases[] = {
      {'A', 0x1E, u'A', 0x1E},   // yellow on blue, as the console's bits are the CGA's
      {0xC4, 0x07, u'─', 0x07},  // line drawing through the glyph table
      {0xFE, 0x0A, u'■', 0x0A},
      {'X', 0x9F, u'X', 0x1F},   // blinking: drawn steady, not on a bright background
      {0x00, 0x70, u' ', 0x70},  // the blank glyphs as a space
      {0xFF, 0x07, u' ', 0x07},
      {0x1B, 0x07, u'←', 0x07},  // a control byte is a glyph, never a control
  };
  for (const auto& c : cases) {
    const consolekeys::ConsoleCell cell = consolekeys::consolecell(c.ch, c.attr);
    EXPECT_EQ(cell.ch, c.glyph) << int{c.ch};
    EXPECT_EQ(cell.attr, c.consoleattr) << int{c.ch};
  }
}

}  // namespace
}  // namespace psri
