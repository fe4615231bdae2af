// SPDX-License-Identifier: MIT
// One run of the viewer: the view of a loaded review.
//
// The review is read once and then only read; the view is what each key
// changes. The steps of the run are functions over these two structs, so
// each can be tested alone on the emulated screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/console.hpp"
#include "platform/keycodes.hpp"
#include "review/review.hpp"

namespace psri {

inline constexpr const char* kBanner = "\nParvelin Single Review Interface";
inline constexpr const char* kOpenError = "\n Error opening/reading REVIEW.DAT\n";

// The window's place on the screen.
inline constexpr int kWindowLeft = 3;
inline constexpr int kWindowTop = 2;
inline constexpr int kWindowRight = kWindowLeft + kRowCells - 1;    // 78
inline constexpr int kWindowBottom = kWindowTop + kWindowRows - 1;  // 20

// A line that a tool shows across the meter's row, inside the frame, in
// place of the meter. Its cells are CP437, made once when the line is set,
// so that drawing it on each pass is a copy.
struct MessageRow {
  static constexpr int kLeft = 2;
  static constexpr int kRight = kColumns - 1;
  static constexpr int kCells = kRight - kLeft + 1;  // 78
  std::array<std::uint8_t, kCells> text{};
  std::uint8_t attribute = 0;
  bool shown = false;
};

// What the keys change: the screen, the view offset and the last key.
struct View {
  Console con;
  std::int32_t outoffset = 0;  // byte position in formdat of the window's first cell
  std::int16_t input = 0;      // the last key code
  MessageRow message;
};

// The last page's view offset for a text of revlength cells in whole rows:
// the window's bottom row is the text's last. Negative for a text shorter
// than the window, which then sits at the window's bottom.
[[nodiscard]] constexpr std::int32_t lastpage(std::int32_t revlength) noexcept {
  return 2 * revlength - kWindowBytes;
}

// A view offset clamped as the key loop clamps it: first to the top, then
// to the last page, which wins for a text shorter than the window.
[[nodiscard]] constexpr std::int32_t clampview(std::int32_t offset,
                                               std::int32_t revlength) noexcept {
  if (offset < 0) offset = 0;
  if (offset > lastpage(revlength)) offset = lastpage(revlength);
  return offset;
}

// Takes the screen over: hides the cursor, paints the template, cuts the
// text to whole rows, prints the names and draws the rating bars.
void drawscreen(Review& r, View& v) noexcept;

// What one pass of the key loop draws: the window at the current offset,
// the meter that goes with it, and the message row over the meter when one
// is shown.
void drawview(const Review& r, View& v) noexcept;

// Applies one key code: moves and clamps the view. Esc clears the screen in
// the current attribute, restores the underline cursor and returns true.
bool applykey(const Review& r, View& v, std::uint8_t code) noexcept;

// Sets the message row from UTF-8 text, which must hold no control
// characters: each character as its CP437 glyph ('?' where there is none),
// the rest of the row blank, cut at the row's end.
void setmessage(View& v, std::string_view text, std::uint8_t attribute) noexcept;
// Takes the message row away: the template's row is there again, with the
// meter over it from the next pass on.
void clearmessage(View& v) noexcept;

class KeySource;

// Draws and reads keys until Esc.
void keyloop(Review& r, View& v, KeySource& keys);

}  // namespace psri
