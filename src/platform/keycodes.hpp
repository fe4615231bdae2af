// SPDX-License-Identifier: MIT
// The DOS key codes: what getch returns for a key. A key with a character
// gives its code; a key without one gives 0 and then its scan code.
#pragma once

#include <cstdint>

namespace psri {

// DOS scan codes of the keys without a character.
namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kShiftTab = 15;
}  // namespace scan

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
