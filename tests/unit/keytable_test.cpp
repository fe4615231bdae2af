// SPDX-License-Identifier: MIT
// Both decoders against one table: a key with its modifiers, as a terminal
// sends it and as the console reports it, gives the DOS codes the BIOS
// gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keycodes.hpp"
#include "terminal/consolekeys.hpp"
#include "terminal/keys.hpp"

namespace psri {
namespace {

std::vector<int> fromterminal(const std::string& bytes) {
  KeyDecoder d;
  d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (d.pending()) d.timeout();
  std::vector<int> codes;
  while (d.available()) codes.push_back(d.next());
  return codes;
}

std::vector<int> fromconsole(const consolekeys::KeyEvent& key) {
  std::uint8_t codes[2] = {0xEE, 0xEE};
  const int n = consolekeys::doscodes(key, codes);
  return std::vector<int>(codes, codes + n);
}

// Each key's xterm form (CSI number final, the number left out when it is
// 1) and its virtual-key code.
struct Form {
  Key key;
  int number;
  char final;
  std::uint16_t vk;
};
constexpr Form kForms[] = {
    {Key::kUp, 1, 'A', consolekeys::kVkUp},       {Key::kDown, 1, 'B', consolekeys::kVkDown},
    {Key::kRight, 1, 'C', consolekeys::kVkRight}, {Key::kLeft, 1, 'D', consolekeys::kVkLeft},
    {Key::kHome, 1, 'H', consolekeys::kVkHome},   {Key::kEnd, 1, 'F', consolekeys::kVkEnd},
    {Key::kPgUp, 5, '~', consolekeys::kVkPrior},  {Key::kPgDn, 6, '~', consolekeys::kVkNext},
    {Key::kIns, 2, '~', consolekeys::kVkInsert},  {Key::kDel, 3, '~', consolekeys::kVkDelete},
    {Key::kF1, 1, 'P', consolekeys::kVkF1},       {Key::kF5, 15, '~', consolekeys::kVkF1 + 4},
    {Key::kF10, 21, '~', consolekeys::kVkF10},    {Key::kF12, 24, '~', consolekeys::kVkF12},
};

TEST(KeyTable, BothDecodersGiveTheBiosCodes) {
  // The codes named to the letter, as the BIOS gives them.
  EXPECT_EQ(scancodeof(Key::kUp, {false, true, false}), 141);
  EXPECT_EQ(scancodeof(Key::kPgDn, {false, true, false}), 118);
  EXPECT_EQ(scancodeof(Key::kPgUp, {false, true, false}), 132);
  EXPECT_EQ(scancodeof(Key::kDown, {false, false, true}), 160);
  EXPECT_EQ(scancodeof(Key::kDown, {true, false, false}), 80);
  const struct {
    const char* name;
    Modifiers mods;
    int parameter;  // xterm's modifier parameter
  } modifiers[] = {
      {"", {}, 1},
      {"Shift+", {true, false, false}, 2},
      {"Alt+", {false, false, true}, 3},
      {"Ctrl+", {false, true, false}, 5},
      {"Ctrl+Shift+", {true, true, false}, 6},
  };
  for (const Form& f : kForms) {
    for (const auto& m : modifiers) {
      const std::vector<int> codes = {0, scancodeof(f.key, m.mods)};
      std::string bytes = "\x1b[";
      if (f.number != 1 || m.parameter != 1) bytes += std::to_string(f.number);
      if (m.parameter != 1) bytes += ";" + std::to_string(m.parameter);
      bytes += f.final;
      const std::string name = m.name + std::to_string(static_cast<int>(f.key));
      EXPECT_EQ(fromterminal(bytes), codes) << name << " from the terminal";
      const consolekeys::KeyEvent event{true, f.vk, 0, 1, m.mods.shift, m.mods.ctrl, m.mods.alt};
      EXPECT_EQ(fromconsole(event), codes) << name << " from the console";
    }
  }
}

// Characters, and what comes with Alt: the same codes from both.
TEST(KeyTable, CharactersAndAlt) {
  const struct {
    const char* name;
    std::string bytes;
    consolekeys::KeyEvent event;
    std::vector<int> codes;
  } cases[] = {
      {"a letter", "p", {true, 'P', u'p'}, {'p'}},
      {"Shift+Tab", "\x1b[Z", {true, consolekeys::kVkTab, u'\t', 1, true}, {0, 15}},
      {"Alt+x", "\x1bx", {true, 'X', u'x', 1, false, false, true}, {0, 45}},
      {"Alt+Q", "\x1bQ", {true, 'Q', u'Q', 1, true, false, true}, {0, 16}},
      {"Alt+1",
       "\x1b"
       "1",
       {true, '1', u'1', 1, false, false, true},
       {0, 120}},
      {"a glyph among the control codes (\u2190)", "\xe2\x86\x90", {true, 0xDE, u'\u2190'}, {0, 0}},
      {"a character CP437 lacks", "\xe2\x82\xac", {true, 0xDE, u'\u20ac'}, {0, 0}},
      {"a letter outside ASCII", "\xc3\xa4", {true, 0xDE, u'\u00e4'}, {0x84}},
      {"Ctrl+C", "\x03", {true, 'C', 0x03, 1, false, true, false}, {3}},
      {"AltGr's character", "@", {true, 'Q', u'@', 1, false, true, true}, {'@'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromterminal(c.bytes), c.codes) << c.name << " from the terminal";
    EXPECT_EQ(fromconsole(c.event), c.codes) << c.name << " from the console";
  }
}

}  // namespace
}  // namespace psri
