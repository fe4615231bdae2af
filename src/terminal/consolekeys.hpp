// SPDX-License-Identifier: MIT
// The Windows console's side of the screen and the keys, with nothing of
// Windows in it, so that it is built and tested on every platform: a key
// event (virtual-key code, character) as the DOS codes the viewer reads,
// and an emulated cell as the console's character and attribute.
#pragma once

#include <cstdint>

#include "platform/codepages.hpp"

namespace psri::consolekeys {

// The virtual-key codes a console key event carries, for the keys the
// viewer knows and the keys that give no code at all.
inline constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;
inline constexpr std::uint16_t kVkPause = 0x13, kVkCapital = 0x14, kVkEscape = 0x1B;
inline constexpr std::uint16_t kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
inline constexpr std::uint16_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
inline constexpr std::uint16_t kVkInsert = 0x2D, kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D;
inline constexpr std::uint16_t kVkF1 = 0x70, kVkF10 = 0x79, kVkF11 = 0x7A, kVkF12 = 0x7B;
inline constexpr std::uint16_t kVkF24 = 0x87;
inline constexpr std::uint16_t kVkNumLock = 0x90, kVkScroll = 0x91;
inline constexpr std::uint16_t kVkLShift = 0xA0, kVkRMenu = 0xA5;

struct KeyEvent {
  bool down = true;                               // pressed, not released
  std::uint16_t vk = 0;                           // the virtual-key code
  char16_t ch = 0;                                // the character it types, 0 for none
  std::uint16_t repeat = 1;                       // how many presses the event stands for
  bool shift = false, ctrl = false, alt = false;  // the modifiers held
};

// The DOS codes of one press, by the same table of keys and modifiers as
// the terminal's decoder (kKeyCodes): a character's code (1), or 0 and a
// scan code (2), or none for a release or a key that types nothing on its
// own (Shift, Ctrl, Alt, the lock keys). A character outside ASCII gives
// its CP437 byte from 32 on; one CP437 lacks, or whose glyph is among the
// control codes, gives 0 and 0: a key the viewer only redraws for.
// Returns how many codes were put into codes.
[[nodiscard]] int doscodes(const KeyEvent& key, std::uint8_t (&codes)[2]) noexcept;

// An emulated cell as the console draws it: the character in UTF-16, and
// the CGA attribute as the console's. Bit 7 is blink on the CGA and a
// bright background on the console, so blinking cells are drawn steady.
struct ConsoleCell {
  char16_t ch;
  std::uint16_t attr;
};
[[nodiscard]] ConsoleCell consolecell(
    std::uint8_t ch, std::uint8_t attr,
    const codepage::CodePage& page = codepage::standard()) noexcept;

}  // namespace psri::consolekeys
