// SPDX-License-Identifier: MIT
// One run of the viewer: the review as loaded, the screen, and the view.
//
// The steps of the run are functions over this one struct, so each can be
// tested alone on the emulated screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "layout/formatter.hpp"
#include "platform/console.hpp"
#include "review/header.hpp"
#include "terminal/keys.hpp"

namespace psri {

inline constexpr const char* kReviewName = "review.dat";
inline constexpr const char* kBanner = "\nParvelin Single Review Interface";
inline constexpr const char* kOpenError = "\n Error opening/reading REVIEW.DAT\n";

// The window's place on the screen.
inline constexpr int kWindowLeft = 3;
inline constexpr int kWindowTop = 2;
inline constexpr int kWindowRight = kWindowLeft + kRowCells - 1;    // 78
inline constexpr int kWindowBottom = kWindowTop + kWindowRows - 1;  // 20

struct Session {
  Console con;
  ReviewHeader header;
  FormBuffer form;
  std::int32_t revlength = 0;
  std::int32_t outoffset = 0;  // byte position in formdat of the window's first cell
  std::int16_t input = 0;      // the last key code
};

// Reads the header and lays out the text from the open review file.
void loadreview(Session& s, std::int16_t openret) noexcept;
// The same for a review file's bytes held in memory.
void loadreview(Session& s, std::string_view file) noexcept;

// Takes the screen over: hides the cursor, paints the template, cuts the
// text to whole rows, prints the names and draws the rating bars.
void drawscreen(Session& s) noexcept;

// Shows the window at the current offset and the meter that goes with it.
void drawview(Session& s) noexcept;

// Applies one key code: moves and clamps the view. Esc clears the screen in
// the current attribute, restores the underline cursor and returns true.
bool applykey(Session& s, std::uint8_t code) noexcept;

// Draws and reads keys until Esc.
void keyloop(Session& s, KeySource& keys);

}  // namespace psri
