// SPDX-License-Identifier: MIT
#include "platform/console.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace psri {

namespace {

// Large enough for anything the program prints in one call; longer output
// is cut, never written past the buffer.
constexpr std::size_t kFormatBuffer = 1024;

std::size_t offset(int x, int y) noexcept {
  return static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2);
}

// Moves every row up by one; the new bottom row is blank in the current
// attribute, as the BIOS scroll fills it.
void scrollup(Console& con) noexcept {
  std::memmove(con.cells.data(), con.cells.data() + kColumns * 2,
               static_cast<std::size_t>((kRows - 1) * kColumns * 2));
  for (int x = 1; x <= kColumns; ++x) {
    const std::size_t at = offset(x, kRows);
    con.cells[at] = ' ';
    con.cells[at + 1] = con.attribute;
  }
}

void linefeed(Console& con) noexcept {
  if (con.cursory < kRows) {
    ++con.cursory;
  } else {
    scrollup(con);
  }
}

void putbyte(Console& con, std::uint8_t byte) noexcept {
  switch (byte) {
    case 7: ++con.bells; return;
    case 8:
      if (con.cursorx > 1) --con.cursorx;
      return;
    case 10: linefeed(con); return;
    case 13: con.cursorx = 1; return;
    default: break;
  }
  const std::size_t at = offset(con.cursorx, con.cursory);
  con.cells[at] = byte;
  con.cells[at + 1] = con.attribute;
  if (++con.cursorx > kColumns) {
    con.cursorx = 1;
    linefeed(con);
  }
}

}  // namespace

Console::Console() noexcept {
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = kStartAttribute;
  }
}

void puttext(Console& con, int left, int top, int right, int bottom,
             const std::uint8_t* source) noexcept {
  const auto width = static_cast<std::size_t>(right - left + 1) * 2;
  for (int y = top; y <= bottom; ++y) {
    std::memcpy(con.cells.data() + offset(left, y), source, width);
    source += width;
  }
}

void textcolor(Console& con, int c) noexcept {
  con.attribute = static_cast<std::uint8_t>((con.attribute & 0x70) | (c & 0x8F));
}

void gotoxy(Console& con, int x, int y) noexcept {
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return;
  con.cursorx = x;
  con.cursory = y;
}

void cputs(Console& con, const char* text, std::size_t length) noexcept {
  for (std::size_t i = 0; i < length; ++i) putbyte(con, static_cast<std::uint8_t>(text[i]));
}

int cprintf(Console& con, const char* format, ...) noexcept {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n <= 0) return n;
  const auto written =
      static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1;
  cputs(con, buffer, written);
  return n;
}

void clrscr(Console& con) noexcept {
  for (std::size_t i = 0; i < con.cells.size(); i += 2) {
    con.cells[i] = ' ';
    con.cells[i + 1] = con.attribute;
  }
  con.cursorx = 1;
  con.cursory = 1;
}

void setcursorshape(Console& con, std::uint8_t start, std::uint8_t end) noexcept {
  con.cursorstart = start;
  con.cursorend = end;
}

}  // namespace psri
