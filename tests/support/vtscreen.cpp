// SPDX-License-Identifier: MIT
#include "vtscreen.hpp"

#include <vterm.h>

namespace psri::test {

namespace {

int onsettermprop(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<VtScreen*>(user)->setcursorvisible(val->boolean);
  return 1;
}

int onbell(void* user) {
  static_cast<VtScreen*>(user)->bell();
  return 1;
}

VTermScreenCallbacks callbacks() {
  VTermScreenCallbacks cb{};
  cb.settermprop = onsettermprop;
  cb.bell = onbell;
  return cb;
}

const VTermScreenCallbacks kCallbacks = callbacks();

}  // namespace

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

VtScreen::VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // A second screen, as xterm has, for programs that draw on it and then
  // give the first back.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() {
  vterm_free(vt_);
}

void VtScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

VtCell VtScreen::cell(int x, int y) const {
  VTermScreenCell c{};
  VTermPos pos{y - 1, x - 1};
  vterm_screen_get_cell(screen_, pos, &c);
  VtCell out;
  out.glyph = c.chars[0];
  out.fgdefault = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.bgdefault = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  if (VTERM_COLOR_IS_INDEXED(&c.fg)) out.fgindex = c.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&c.bg)) out.bgindex = c.bg.indexed.idx;
  VTermColor fg = c.fg, bg = c.bg;
  vterm_screen_convert_color_to_rgb(screen_, &fg);
  vterm_screen_convert_color_to_rgb(screen_, &bg);
  out.fg = {fg.rgb.red, fg.rgb.green, fg.rgb.blue};
  out.bg = {bg.rgb.red, bg.rgb.green, bg.rgb.blue};
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  return out;
}

std::string VtScreen::row(int y) const {
  std::string s;
  for (int x = 1; x <= cols_; ++x) {
    const char32_t g = cell(x, y).glyph;
    s += utf8(g == 0 ? U' ' : g);
  }
  return s;
}

int VtScreen::cursorx() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int VtScreen::cursory() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

}  // namespace psri::test
