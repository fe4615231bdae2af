// SPDX-License-Identifier: MIT
// The emulated 80x25 colour text screen and the console operations on it.
//
// The program draws only into this buffer. The terminal backend shows it on
// the real terminal; tests and the renderer read it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace psri {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;
inline constexpr int kScreenBytes = kCells * 2;

// Light grey on black: a terminal's colours can't be read back, so the
// console starts with the attribute a DOS prompt normally shows.
inline constexpr std::uint8_t kStartAttribute = 0x07;

// Cursor shapes as the video BIOS takes them: start and end scan line.
inline constexpr std::uint8_t kCursorHiddenStart = 20;
inline constexpr std::uint8_t kCursorHiddenEnd = 0;
inline constexpr std::uint8_t kCursorUnderlineStart = 6;
inline constexpr std::uint8_t kCursorUnderlineEnd = 7;

// Whether a cell of the attribute shows nothing of its glyph: its
// foreground is its background (the CR a line of 75 columns leaves in the
// 76th, "other" on the same background). Where colours are dropped (a
// monochrome terminal, plain text, text to copy or read aloud), such a
// cell is a blank.
[[nodiscard]] constexpr bool invisible(std::uint8_t attr) noexcept {
  return (attr & 15) == ((attr >> 4) & 7);
}

struct Console {
  // Row-major cells, each the CP437 character followed by its attribute.
  std::array<std::uint8_t, kScreenBytes> cells{};
  int cursorx = 1;  // 1..80
  int cursory = 1;  // 1..25
  std::uint8_t attribute = kStartAttribute;
  std::uint8_t cursorstart = kCursorUnderlineStart;
  std::uint8_t cursorend = kCursorUnderlineEnd;
  // Bells rung by cprintf and not yet sounded by the terminal.
  int bells = 0;

  Console() noexcept;

  [[nodiscard]] std::uint8_t character(int x, int y) const noexcept {
    return cells[static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2)];
  }
  [[nodiscard]] std::uint8_t attr(int x, int y) const noexcept {
    return cells[static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2 + 1)];
  }
  // The cursor is shown only for a shape whose lines lie inside the 16-line
  // character cell, start above end; start 20 puts it below the cell.
  [[nodiscard]] bool cursorvisible() const noexcept {
    return cursorstart <= cursorend && cursorstart < 16;
  }
};

// Copies cells from a row-major buffer to the rectangle; no clipping, the
// caller keeps the rectangle on the screen.
void puttext(Console& con, int left, int top, int right, int bottom,
             const std::uint8_t* source) noexcept;

// Foreground and blink come from c; the background of the current attribute
// stays.
void textcolor(Console& con, int c) noexcept;

// A position off the screen is ignored.
void gotoxy(Console& con, int x, int y) noexcept;

// Formats like printf into a fixed buffer and writes the result at the
// cursor; 7, 8, 10 and 13 act as bell, backspace, line feed and carriage
// return. Returns the number of characters formatted.
int cprintf(Console& con, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));

// Writes raw bytes as cprintf writes its formatted text.
void cputs(Console& con, const char* text, std::size_t length) noexcept;

// Blanks in the current attribute over the whole screen; cursor to (1, 1).
void clrscr(Console& con) noexcept;

// The video BIOS cursor-shape service.
void setcursorshape(Console& con, std::uint8_t start, std::uint8_t end) noexcept;

}  // namespace psri
