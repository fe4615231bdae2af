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
  // Bytes of review text after the header is read; cells of laid-out text
  // after the formatter; whole rows of cells once drawscreen has cut it.
  std::int32_t revlength = 0;
  std::int32_t outoffset = 0;  // byte position in formdat of the window's first cell
  std::int16_t input = 0;      // the last key code
};

// What a load found beyond what the viewer needs, for the tools that explain
// a file: where each header field lies and what the formatter did.
struct LoadReport {
  HeaderLayout layout;
  FormatStats stats;
  std::int32_t textstart = 0;  // byte offset of the review text in the file
};

// Reads the header and lays out the text from the open review file: the
// one way a review file is loaded, by the viewer and by every tool.
void loadreview(Session& s, std::int16_t openret, LoadReport* report = nullptr) noexcept;
// The same for a review file's bytes held in memory.
void loadreview(Session& s, std::string_view file, LoadReport* report = nullptr) noexcept;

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
void drawscreen(Session& s) noexcept;

// Shows the window at the current offset and the meter that goes with it.
void drawview(Session& s) noexcept;

// Applies one key code: moves and clamps the view. Esc clears the screen in
// the current attribute, restores the underline cursor and returns true.
bool applykey(Session& s, std::uint8_t code) noexcept;

// Works out on a copy of the session the screen the key loop shows after a
// key's codes, so that a key source can draw keys ahead while it waits. A
// loop that draws more over the view after each pass says what in overdraw.
class SessionForesight : public Foresight {
 public:
  explicit SessionForesight(const Session& s) noexcept : s_(s) {}
  bool screenafter(const std::uint8_t* codes, std::size_t count, Console& out) noexcept override;

 protected:
  virtual void overdraw(Console& con) noexcept { (void)con; }

 private:
  const Session& s_;
};

// Draws and reads keys until Esc, lending the key source a foresight.
void keyloop(Session& s, KeySource& keys);

}  // namespace psri
