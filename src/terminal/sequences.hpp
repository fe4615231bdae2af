// SPDX-License-Identifier: MIT
// The escape sequences the terminal backend sends, each named once, and
// the bytes they cost, for the writer's choices.
#pragma once

#include <string_view>

namespace psri::seq {

inline constexpr std::string_view kSgrReset = "\x1b[0m";      // SGR 0: default colours
inline constexpr std::string_view kHome = "\x1b[H";           // CUP: the cursor home
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";  // ED 2: erase the display
inline constexpr std::string_view kEraseLine = "\x1b[K";      // EL: erase to the line's end
inline constexpr std::string_view kHideCursor = "\x1b[?25l";  // DECTCEM off
inline constexpr std::string_view kShowCursor = "\x1b[?25h";  // DECTCEM on
inline constexpr std::string_view kWholeScreen = "\x1b[r";    // DECSTBM: no scroll region
inline constexpr std::string_view kReverseIndex = "\x1bM";    // RI: up a row, scrolling at the top
inline constexpr std::string_view kWheelKeysOn = "\x1b[?1007h";   // xterm: wheel as Up/Down
inline constexpr std::string_view kWheelKeysOff = "\x1b[?1007l";  // xterm: wheel as itself
// The progressive keyboard protocol (kitty's): ask for the flags in force,
// push "disambiguate escape codes" (Esc comes as CSI 27 u), pop it again.
inline constexpr std::string_view kKeyboardQuery = "\x1b[?u";
inline constexpr std::string_view kKeyboardPush = "\x1b[>1u";
inline constexpr std::string_view kKeyboardPop = "\x1b[<u";
// Sent on every way out: the whole screen as the scroll region, default
// colours, the cursor home, the display erased, the cursor shown.
inline constexpr std::string_view kRestore = "\x1b[r\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
// The same for a program on the alternate screen, whose screen is left
// behind as it is: the scroll region, default colours, the cursor shown.
inline constexpr std::string_view kRestoreKeep = "\x1b[r\x1b[0m\x1b[?25h";

// The bytes of a number's decimal digits.
constexpr unsigned digits(unsigned v) {
  return v >= 100 ? 3 : v >= 10 ? 2 : 1;
}

// CSI n final (CUU, CUF, CUB, ECH ...): n is left out when it is 1.
template <typename Out>
void csi(Out& out, unsigned n, char final) {
  out.append("\x1b[");
  if (n != 1) out.appendnumber(n);
  out.append(final);
}
constexpr unsigned csicost(unsigned n) {
  return n == 1 ? 3 : 3 + digits(n);
}

// CSI a ; b final, both numbers written.
template <typename Out>
void csi2(Out& out, unsigned a, unsigned b, char final) {
  out.append("\x1b[");
  out.appendnumber(a);
  out.append(';');
  out.appendnumber(b);
  out.append(final);
}

// CUP: the cursor to row y, column x.
template <typename Out>
void cup(Out& out, int y, int x) {
  csi2(out, static_cast<unsigned>(y), static_cast<unsigned>(x), 'H');
}
constexpr unsigned cupcost(int x, int y) {
  return 4 + digits(static_cast<unsigned>(y)) + digits(static_cast<unsigned>(x));
}

// DECSTBM: rows top to bottom as the scroll region.
template <typename Out>
void csr(Out& out, int top, int bottom) {
  csi2(out, static_cast<unsigned>(top), static_cast<unsigned>(bottom), 'r');
}

// ECH: erase n characters from the cursor on, in the current background
// where the terminal has bce; the cursor stays.
template <typename Out>
void ech(Out& out, unsigned n) {
  out.append("\x1b[");
  out.appendnumber(n);
  out.append('X');
}

}  // namespace psri::seq
