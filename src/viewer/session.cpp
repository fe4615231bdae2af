// SPDX-License-Identifier: MIT
#include "viewer/session.hpp"

#include "platform/files.hpp"
#include "screen/panels.hpp"
#include "screen/template.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kUpCode = 72;    // Up's scan code, or H
constexpr std::uint8_t kDownCode = 80;  // Down's scan code, or P
constexpr std::uint8_t kPgDnCode = 81;  // PgDn's scan code, or Q
constexpr std::uint8_t kPgUpCode = 73;  // PgUp's scan code, or I
constexpr std::uint8_t kEscCode = 27;

}  // namespace

void loadreview(Session& s, std::int16_t openret, LoadReport* report) noexcept {
  LoadReport scratch;
  LoadReport& r = report ? *report : scratch;
  readheader(openret, s.header, s.revlength, &r.layout);
  r.textstart = dos::tell(openret);
  r.stats = formattext(openret, s.header, s.form.formdat(), s.revlength);
}

void loadreview(Session& s, std::string_view file, LoadReport* report) noexcept {
  const std::int16_t h = dos::openmemory(file);
  loadreview(s, h, report);
  dos::close(h);
}

void drawscreen(Session& s) noexcept {
  setcursorshape(s.con, kCursorHiddenStart, kCursorHiddenEnd);
  s.outoffset = 0;
  painttemplate(s.con);
  cuttorows(s.revlength);
  titleline(s.con, s.header);
  drawratings(s.con, s.header);
}

void drawview(Session& s) noexcept {
  // The offset lies between minus one window (blank cells in front of the
  // text) and the last page, so the copy stays inside the buffer.
  puttext(s.con, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom,
          s.form.formdat() + s.outoffset);
  scrollbar(s.con, meterposition(s.outoffset, s.revlength), s.header.scrollycolor);
}

bool applykey(Session& s, std::uint8_t code) noexcept {
  s.input = code;
  if (s.input == kUpCode) s.outoffset -= kRowBytes;
  if (s.input == kDownCode) s.outoffset += kRowBytes;
  if (s.input == kPgDnCode) s.outoffset = lastpage(s.revlength);
  if (s.input == kPgUpCode) s.outoffset = 0;
  if (s.input == kEscCode) {
    clrscr(s.con);
    setcursorshape(s.con, kCursorUnderlineStart, kCursorUnderlineEnd);
    return true;
  }
  s.outoffset = clampview(s.outoffset, s.revlength);
  gotoxy(s.con, 1, 1);
  return false;
}

namespace {

// The copy the screens of keys to come are worked out on.
Session aheadsession;

}  // namespace

bool SessionForesight::screenafter(const std::uint8_t* codes, std::size_t count,
                                   Console& out) noexcept {
  aheadsession = s_;
  for (std::size_t i = 0; i < count; ++i) {
    if (applykey(aheadsession, codes[i])) return false;
    drawview(aheadsession);
    overdraw(aheadsession.con);
  }
  out = aheadsession.con;
  return true;
}

void keyloop(Session& s, KeySource& keys) {
  SessionForesight foresight(s);
  keys.foresee(&foresight);
  for (;;) {
    drawview(s);
    if (applykey(s, keys.getch())) break;
  }
  keys.foresee(nullptr);
}

}  // namespace psri
