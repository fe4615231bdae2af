// SPDX-License-Identifier: MIT
#include "terminal/consolekeys.hpp"

#include "platform/cp437.hpp"
#include "platform/keycodes.hpp"

namespace psri::consolekeys {

namespace {

// The keys without a character that the viewer has a DOS scan code for.
struct ScanKey {
  std::uint16_t vk;
  std::uint8_t code;
};
constexpr ScanKey kScanKeys[] = {
    {kVkUp, scan::kUp},      {kVkDown, scan::kDown},   {kVkPrior, scan::kPgUp},
    {kVkNext, scan::kPgDn},  {kVkHome, scan::kHome},   {kVkEnd, scan::kEnd},
    {kVkLeft, scan::kLeft},  {kVkRight, scan::kRight}, {kVkInsert, scan::kIns},
    {kVkDelete, scan::kDel},
};

// Keys that type nothing by themselves: modifiers, locks, the Windows keys.
bool silent(std::uint16_t vk) noexcept {
  return (vk >= kVkShift && vk <= kVkCapital) || vk == kVkLWin || vk == kVkRWin || vk == kVkApps ||
         vk == kVkNumLock || vk == kVkScroll || (vk >= kVkLShift && vk <= kVkRMenu);
}

}  // namespace

int doscodes(const KeyEvent& key, std::uint8_t (&codes)[2]) noexcept {
  if (!key.down || silent(key.vk)) return 0;
  // Esc at once: the console reports it as a key of its own, so there is
  // no sequence to wait out as on a terminal.
  if (key.vk == kVkEscape) {
    codes[0] = kEsc;
    return 1;
  }
  if (key.vk == kVkTab && key.shift) {
    codes[0] = 0;
    codes[1] = scan::kShiftTab;
    return 2;
  }
  for (const ScanKey& s : kScanKeys) {
    if (s.vk != key.vk) continue;
    codes[0] = 0;
    codes[1] = s.code;
    return 2;
  }
  if (key.vk >= kVkF1 && key.vk <= kVkF10) {
    codes[0] = 0;
    codes[1] = static_cast<std::uint8_t>(scan::kF1 + (key.vk - kVkF1));
    return 2;
  }
  if (key.ch != 0) {
    if (key.ch < 0x80) {
      codes[0] = static_cast<std::uint8_t>(key.ch);
    } else {
      const int byte = cp437::from_unicode(key.ch);
      codes[0] = byte > 0 ? static_cast<std::uint8_t>(byte) : static_cast<std::uint8_t>('?');
    }
    return 1;
  }
  // Any other key (F11, a key the layout gives no character): a key the
  // viewer only redraws for, as an unknown sequence is on a terminal.
  codes[0] = 0;
  codes[1] = 0;
  return 2;
}

ConsoleCell consolecell(std::uint8_t ch, std::uint8_t attr) noexcept {
  return {static_cast<char16_t>(cp437::display(ch)), static_cast<std::uint16_t>(attr & 0x7F)};
}

}  // namespace psri::consolekeys
