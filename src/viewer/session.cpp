// SPDX-License-Identifier: MIT
#include "viewer/session.hpp"

#include <algorithm>

#include "platform/cp437.hpp"
#include "platform/latin.hpp"
#include "platform/utf8.hpp"
#include "screen/panels.hpp"
#include "screen/template.hpp"
#include "terminal/terminal.hpp"

namespace psri {

void drawscreen(Review& r, View& v) noexcept {
  setcursorshape(v.con, kCursorHiddenStart, kCursorHiddenEnd);
  v.outoffset = 0;
  painttemplate(v.con);
  cuttorows(r.revlength);
  titleline(v.con, r.header);
  drawratings(v.con, r.header);
}

namespace {

void drawmessage(const MessageRow& m, Console& con) noexcept {
  for (int i = 0; i < MessageRow::kCells; ++i) {
    const auto at =
        static_cast<std::size_t>(((kMeterRow - 1) * kColumns + (MessageRow::kLeft - 1 + i)) * 2);
    con.cells[at] = m.text[static_cast<std::size_t>(i)];
    con.cells[at + 1] = m.attribute;
  }
}

}  // namespace

void drawview(const Review& r, View& v) noexcept {
  // The offset lies between minus one window (blank cells in front of the
  // text) and the last page, so the copy stays inside the buffer.
  puttext(v.con, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom,
          r.form.formdat() + v.outoffset);
  scrollbar(v.con, meterposition(v.outoffset, r.revlength), r.header.scrollycolor);
  if (v.message.shown) drawmessage(v.message, v.con);
}

bool applykey(const Review& r, View& v, std::uint8_t code) noexcept {
  // The scan codes double as the capitals H, P, Q and I, which act alike.
  v.input = code;
  if (v.input == scan::kUp) v.outoffset -= kRowBytes;
  if (v.input == scan::kDown) v.outoffset += kRowBytes;
  if (v.input == scan::kPgDn) v.outoffset = lastpage(r.revlength);
  if (v.input == scan::kPgUp) v.outoffset = 0;
  if (v.input == kEsc) {
    clrscr(v.con);
    setcursorshape(v.con, kCursorUnderlineStart, kCursorUnderlineEnd);
    return true;
  }
  v.outoffset = clampview(v.outoffset, r.revlength);
  gotoxy(v.con, 1, 1);
  return false;
}

void setmessage(View& v, std::string_view text, std::uint8_t attribute) noexcept {
  MessageRow& m = v.message;
  m.text.fill(' ');
  for (std::size_t i = 0; i < m.text.size() && !text.empty(); ++i) {
    char32_t cp = 0;
    text.remove_prefix(utf8::decode(text, cp));
    // A letter the screen has no glyph for shows as its plain letter.
    const int b = cp437::from_unicode(cp);
    const char plain = latin::plainletter(cp);
    m.text[i] = b > 0   ? static_cast<std::uint8_t>(b)
                : plain ? static_cast<std::uint8_t>(plain)
                        : '?';
  }
  m.attribute = attribute;
  m.shown = true;
}

void clearmessage(View& v) noexcept {
  if (!v.message.shown) return;
  v.message.shown = false;
  const auto at =
      static_cast<std::size_t>(((kMeterRow - 1) * kColumns + MessageRow::kLeft - 1) * 2);
  std::copy_n(VIEWSCR.begin() + at, MessageRow::kCells * 2, v.con.cells.begin() + at);
}

void keyloop(Review& r, View& v, KeySource& keys) {
  for (;;) {
    drawview(r, v);
    if (applykey(r, v, keys.getch())) break;
  }
}

}  // namespace psri
