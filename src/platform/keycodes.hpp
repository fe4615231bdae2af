// SPDX-License-Identifier: MIT
// The DOS key codes: what getch returns for a key. A key with a character
// gives its code; a key without one gives 0 and then its scan code.
#pragma once

#include <cstdint>

namespace psri {

// The keys without a character, as a terminal's sequences and the console's
// key events name them.
enum class Key : std::uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kTab,
};

// What the BIOS gives for each such key, alone and with a modifier held:
// the scan code that follows the 0. Shift leaves the cursor and page keys
// as they are; Ctrl and Alt give codes of their own, which the viewer acts
// on no more than on any other key. Tab alone is its character, 9.
struct KeyCodes {
  Key key;
  std::uint8_t plain, shift, ctrl, alt;
};
inline constexpr KeyCodes kKeyCodes[] = {
    {Key::kUp, 72, 72, 141, 152},    {Key::kDown, 80, 80, 145, 160},
    {Key::kLeft, 75, 75, 115, 155},  {Key::kRight, 77, 77, 116, 157},
    {Key::kHome, 71, 71, 119, 151},  {Key::kEnd, 79, 79, 117, 159},
    {Key::kPgUp, 73, 73, 132, 153},  {Key::kPgDn, 81, 81, 118, 161},
    {Key::kIns, 82, 82, 146, 162},   {Key::kDel, 83, 83, 147, 163},
    {Key::kF1, 59, 84, 94, 104},     {Key::kF2, 60, 85, 95, 105},
    {Key::kF3, 61, 86, 96, 106},     {Key::kF4, 62, 87, 97, 107},
    {Key::kF5, 63, 88, 98, 108},     {Key::kF6, 64, 89, 99, 109},
    {Key::kF7, 65, 90, 100, 110},    {Key::kF8, 66, 91, 101, 111},
    {Key::kF9, 67, 92, 102, 112},    {Key::kF10, 68, 93, 103, 113},
    {Key::kF11, 133, 135, 137, 139}, {Key::kF12, 134, 136, 138, 140},
    {Key::kTab, 0, 15, 148, 165},
};

// The modifiers held with a key: Ctrl counts before Alt, Alt before Shift.
struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
};

// The scan code of key with mods held (0 for Tab alone, which is its
// character).
[[nodiscard]] constexpr std::uint8_t scancodeof(Key key, Modifiers mods) noexcept {
  for (const KeyCodes& k : kKeyCodes) {
    if (k.key != key) continue;
    return mods.ctrl ? k.ctrl : mods.alt ? k.alt : mods.shift ? k.shift : k.plain;
  }
  return 0;
}

// DOS scan codes of the keys without a character, from the one table.
namespace scan {
inline constexpr std::uint8_t kF1 = scancodeof(Key::kF1, {});  // F1..F10 are 59..68
inline constexpr std::uint8_t kHome = scancodeof(Key::kHome, {});
inline constexpr std::uint8_t kUp = scancodeof(Key::kUp, {});
inline constexpr std::uint8_t kPgUp = scancodeof(Key::kPgUp, {});
inline constexpr std::uint8_t kLeft = scancodeof(Key::kLeft, {});
inline constexpr std::uint8_t kRight = scancodeof(Key::kRight, {});
inline constexpr std::uint8_t kEnd = scancodeof(Key::kEnd, {});
inline constexpr std::uint8_t kDown = scancodeof(Key::kDown, {});
inline constexpr std::uint8_t kPgDn = scancodeof(Key::kPgDn, {});
inline constexpr std::uint8_t kIns = scancodeof(Key::kIns, {});
inline constexpr std::uint8_t kDel = scancodeof(Key::kDel, {});
inline constexpr std::uint8_t kShiftTab = scancodeof(Key::kTab, {true, false, false});
static_assert(kF1 == 59 && kUp == 72 && kDown == 80 && kPgUp == 73 && kPgDn == 81 &&
              kShiftTab == 15);
}  // namespace scan

// The scan code Alt gives with the key of an ASCII character (Alt+A is 0
// and 30, the A key's), or 0 where the BIOS gives none.
[[nodiscard]] constexpr std::uint8_t altscancode(char32_t c) noexcept {
  constexpr const char* kRows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  constexpr std::uint8_t kFirst[] = {16, 30, 43};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i]; ++i) {
      if (static_cast<char32_t>(kRows[r][i]) == c) return static_cast<std::uint8_t>(kFirst[r] + i);
    }
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  if (c == '\r') return 28;            // Alt+Enter
  if (c == 0x7F || c == 8) return 14;  // Alt+Backspace
  return 0;
}

inline constexpr std::uint8_t kEsc = 27;

// Tells the scan codes in a stream of key codes from characters' codes: a
// code that follows a lone 0 is a scan code (so a scan code 0 after a 0 is
// one too, and the 0 after it starts a new pair).
class ScanCodes {
 public:
  // Takes the stream's next code; whether it is a scan code.
  [[nodiscard]] bool isscancode(int code) noexcept {
    const bool scancode = afterzero_;
    afterzero_ = code == 0 && !afterzero_;
    return scancode;
  }

 private:
  bool afterzero_ = false;  // the last code was the 0 before a scan code
};

}  // namespace psri
