// SPDX-License-Identifier: MIT
// A real terminal emulator (libvterm) that tests feed terminal output into
// and read the screen back from, glyph and colours per cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace psri::test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct VtCell {
  char32_t glyph = 0;  // 0 for a cell nothing was written to
  Rgb fg, bg;
  int fgindex = -1, bgindex = -1;  // palette index of an indexed colour
  bool fgdefault = true, bgdefault = true;
  bool bold = false, blink = false;
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int cols);

  [[nodiscard]] VtCell cell(int x, int y) const;  // 1-based
  // A row's glyphs as UTF-8, blanks for empty cells.
  [[nodiscard]] std::string row(int y) const;
  [[nodiscard]] int cursorx() const;  // 1-based
  [[nodiscard]] int cursory() const;
  [[nodiscard]] bool cursorvisible() const { return cursorvisible_; }
  [[nodiscard]] int bells() const { return bells_; }
  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int cols() const { return cols_; }

  // Callbacks from libvterm.
  void setcursorvisible(bool v) { cursorvisible_ = v; }
  void bell() { ++bells_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
  bool cursorvisible_ = true;
  int bells_ = 0;
};

std::string utf8(char32_t cp);

}  // namespace psri::test
