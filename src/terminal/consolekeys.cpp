// SPDX-License-Identifier: MIT
#include "terminal/consolekeys.hpp"

#include "platform/cp437.hpp"
#include "platform/keycodes.hpp"

namespace psri::consolekeys {

namespace {

// The keys without a character, by their virtual-key codes; the codes
// the BIOS gives for each, alone and with a modifier, are kKeyCodes.
struct VkKey {
  std::uint16_t vk;
  Key key;
};
constexpr VkKey kVkKeys[] = {
    {kVkUp, Key::kUp},      {kVkDown, Key::kDown},  {kVkPrior, Key::kPgUp}, {kVkNext, Key::kPgDn},
    {kVkHome, Key::kHome},  {kVkEnd, Key::kEnd},    {kVkLeft, Key::kLeft},  {kVkRight, Key::kRight},
    {kVkInsert, Key::kIns}, {kVkDelete, Key::kDel}, {kVkF11, Key::kF11},    {kVkF12, Key::kF12},
};

int twocodes(std::uint8_t scancode, std::uint8_t (&codes)[2]) noexcept {
  codes[0] = 0;
  codes[1] = scancode;
  return 2;
}

// Keys that type nothing by themselves: modifiers, locks, the Windows keys.
bool silent(std::uint16_t vk) noexcept {
  return (vk >= kVkShift && vk <= kVkCapital) || vk == kVkLWin || vk == kVkRWin || vk == kVkApps ||
         vk == kVkNumLock || vk == kVkScroll || (vk >= kVkLShift && vk <= kVkRMenu);
}

}  // namespace

int doscodes(const KeyEvent& key, std::uint8_t (&codes)[2]) noexcept {
  if (!key.down || silent(key.vk)) return 0;
  const Modifiers mods{key.shift, key.ctrl, key.alt};
  // AltGr is Ctrl and Alt together: what it types is a character.
  const bool altgr = key.ctrl && key.alt && key.ch >= 0x20;
  // Esc at once: the console reports it as a key of its own, so there is
  // no sequence to wait out as on a terminal. Alt+Esc is 0 and 1.
  if (key.vk == kVkEscape) {
    if (!key.ctrl && !key.alt) {
      codes[0] = kEsc;
      return 1;
    }
    return twocodes(key.ctrl ? 0 : 1, codes);
  }
  if (key.vk == kVkTab && (key.shift || key.ctrl || key.alt)) {
    return twocodes(scancodeof(Key::kTab, mods), codes);
  }
  for (const VkKey& k : kVkKeys) {
    if (k.vk == key.vk) return twocodes(scancodeof(k.key, mods), codes);
  }
  if (key.vk >= kVkF1 && key.vk <= kVkF10) {
    const auto f = static_cast<Key>(static_cast<int>(Key::kF1) + (key.vk - kVkF1));
    return twocodes(scancodeof(f, mods), codes);
  }
  if (key.ch != 0 && key.alt && !altgr) {
    // Alt and a key: 0 and the key's scan code, as the BIOS gives it.
    return twocodes(key.ch < 0x80 ? altscancode(key.ch) : 0, codes);
  }
  if (key.ch != 0) {
    // A control code typed (Ctrl+C, Enter) is that code; a character is
    // its CP437 code from 32 on, and one that CP437 lacks or whose glyph
    // sits among the control codes is a key with no code.
    const int byte = key.ch < 0x80 ? key.ch : cp437::from_unicode(key.ch);
    if (key.ch < 0x20 || byte >= 0x20) {
      codes[0] = static_cast<std::uint8_t>(byte);
      return 1;
    }
  }
  // Any other key (one the layout gives no character): a key the viewer
  // only redraws for, 0 and 0.
  return twocodes(0, codes);
}

ConsoleCell consolecell(std::uint8_t ch, std::uint8_t attr,
                        const codepage::CodePage& page) noexcept {
  return {static_cast<char16_t>(codepage::display(page, ch)),
          static_cast<std::uint16_t>(attr & 0x7F)};
}

}  // namespace psri::consolekeys
