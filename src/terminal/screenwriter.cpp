// SPDX-License-Identifier: MIT
#include "terminal/screenwriter.hpp"

#include <algorithm>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/palette.hpp"
#include "terminal/sequences.hpp"
#include "terminal/writercosts.hpp"

namespace psri {

using namespace writer;

void OutputBuffer::appendlong(unsigned value) noexcept {
  char text[10];
  int n = 0;
  do {
    text[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 10);
  while (n > 0) append(text[--n]);
}

void ScreenWriter::moveto(int x, int y, OutputBuffer& out) noexcept {
  if (cursorx_ == x && cursory_ == y) return;
  // A relative move is often shorter than an absolute one: line feeds
  // (the terminal's output processing is off, so LF keeps the column),
  // carriage return, and cursor up, forward and back.
  unsigned relative = ~0u;
  int down = 0, up = 0;  // rows
  bool cr = false;
  int forward = 0, back = 0;  // columns
  // Column 0 with a known row is the pending wrap after the last column:
  // a carriage return leaves it for column 1 of the same row.
  const bool pendingwrap = cursorx_ == 0 && cursory_ > 0;
  if (cursorx_ > 0 || pendingwrap) {
    const int dy = y - cursory_;
    unsigned cost = 0;
    if (dy > 0) {
      down = dy;
      cost += static_cast<unsigned>(dy);
    } else if (dy < 0) {
      up = -dy;
      cost += cufcost(up);
    }
    int from = cursorx_;
    const unsigned straight = x > from ? cufcost(x - from) : (x < from ? cufcost(from - x) : 0);
    const unsigned viacr = 1 + (x > 1 ? cufcost(x - 1) : 0);
    if (pendingwrap || (x != from && viacr < straight)) {
      cr = true;
      from = 1;
      cost += viacr;
    } else {
      cost += straight;
    }
    forward = x > from ? x - from : 0;
    back = x < from ? from - x : 0;
    relative = cost;
  }
  if (relative < cupcost(x, y)) {
    if (cr) out.append('\r');  // first: it also ends a pending wrap
    for (int i = 0; i < down; ++i) out.append('\n');
    if (up > 0) seq::csi(out, static_cast<unsigned>(up), 'A');            // CUU: cursor up
    if (forward > 0) seq::csi(out, static_cast<unsigned>(forward), 'C');  // CUF: forward
    if (back > 0) seq::csi(out, static_cast<unsigned>(back), 'D');        // CUB: back
  } else {
    seq::cup(out, y, x);
  }
  cursorx_ = x;
  cursory_ = y;
}

namespace {
WriterCaps capsof(ColorMode mode) noexcept {
  WriterCaps caps;
  caps.mode = mode;
  return caps;
}
}  // namespace

ScreenWriter::ScreenWriter(ColorMode mode) noexcept : ScreenWriter(capsof(mode)) {}

void ScreenWriter::makeglyphs(const codepage::CodePage& page) noexcept {
  if (utf8_) {
    glyphs_ = &page == &codepage::standard() ? utf8glyphs() : utf8glyphs(page);
  } else {
    glyphs_ = asciiglyphs(haslines_, page);
  }
  if (haslines_) {
    // The terminal's own byte for each line-drawing name, where acsc gives
    // one; a name it lacks is drawn with its ASCII stand-in.
    const std::array<Glyph, 256> plain = asciiglyphs(false, page);
    for (std::size_t b = 0; b < glyphs_.size(); ++b) {
      Glyph& g = glyphs_[b];
      if (!g.linedrawing) continue;
      const char mapped = lines_[static_cast<std::size_t>(g.bytes[0])];
      if (mapped > 0x20 && mapped < 0x7F) {
        g.bytes[0] = mapped;
      } else {
        g = plain[b];
      }
    }
  }
  for (std::size_t b = 0; b < glyphs_.size(); ++b) {
    blank_[b] = glyphs_[b].length == 1 && glyphs_[b].bytes[0] == ' ' && !glyphs_[b].linedrawing;
  }
}

void ScreenWriter::setcodepage(const codepage::CodePage& page) noexcept {
  makeglyphs(page);
  invalidate();
}

ScreenWriter::ScreenWriter(const WriterCaps& caps) noexcept : mode_(caps.mode) {
  const auto copy = [](std::string_view from, Sequence& to) {
    to.length = from.size() <= to.bytes.size() ? from.size() : 0;
    for (std::size_t i = 0; i < to.length; ++i) to.bytes[i] = from[i];
  };
  copy(caps.enablelines, enablelines_);
  copy(caps.enterlines, enterlines_);
  copy(caps.leavelines, leavelines_);
  lines_ = caps.lines;
  utf8_ = caps.utf8;
  haslines_ = !caps.utf8 && enterlines_.length > 0 && leavelines_.length > 0;
  erase_ = caps.erase;
  makeglyphs(codepage::standard());
  // The parameters naming each colour, written once.
  for (int i = 0; i < 24; ++i) {
    const bool foreground = i < 16;
    ColorText& text = colortext_[static_cast<std::size_t>(i)];
    text.length = colorparameters(mode_, foreground, foreground ? i : i - 16, text.bytes.data());
  }
}

void ScreenWriter::putglyph(std::uint8_t ch, OutputBuffer& out) noexcept {
  const Glyph& g = glyphs_[ch];
  if (g.linedrawing != inlines_) {
    const Sequence& s = g.linedrawing ? enterlines_ : leavelines_;
    out.append(std::string_view(s.bytes.data(), s.length));  // smacs or rmacs
    inlines_ = g.linedrawing;
  }
  out.appendfixed(g.bytes, g.length);
}

void ScreenWriter::leavelines(OutputBuffer& out) noexcept {
  if (!inlines_) return;
  out.append(std::string_view(leavelines_.bytes.data(), leavelines_.length));  // rmacs
  inlines_ = false;
}

bool ScreenWriter::rowclean(const Console& con, int y) const noexcept {
  const auto at = static_cast<std::size_t>((y - 1) * kColumns * 2);
  return !stalerow_[static_cast<std::size_t>(y)] &&
         std::memcmp(con.cells.data() + at, shown_.data() + at,
                     static_cast<std::size_t>(kColumns * 2)) == 0;
}

bool ScreenWriter::looksame(std::uint8_t ach, std::uint8_t aattr, std::uint8_t bch,
                            std::uint8_t battr) const noexcept {
  // A blank shows its background only: neither its foreground nor blink
  // can be seen.
  if (blank_[ach] && blank_[bch]) return ((aattr ^ battr) & 0x70) == 0;
  return ach == bch && aattr == battr;
}

void ScreenWriter::clearscreen(const Console& con, OutputBuffer& out) noexcept {
  // Default colours, home, erase the display; the normal character set.
  out.append(seq::kSgrReset);
  out.append(seq::kHome);
  attrknown_ = false;
  std::uint8_t fill = 0;
  if (erase_) {
    // Where the terminal erases in the current background, the display is
    // erased in the background most blank cells have: those then need no
    // drawing at all.
    std::array<int, 8> count{};
    for (std::size_t at = 0; at < con.cells.size(); at += 2) {
      if (blank_[con.cells[at]]) ++count[static_cast<std::size_t>((con.cells[at + 1] >> 4) & 7)];
    }
    const auto most = std::max_element(count.begin(), count.end()) - count.begin();
    fill = static_cast<std::uint8_t>(most << 4 | 7);
    setattribute(fill, out);
  }
  out.append(seq::kEraseDisplay);
  // What the terminal now shows: blanks in the fill. A blank of the screen
  // in that background looks the same and is kept as the screen has it, so
  // that rows compare equal byte for byte.
  for (std::size_t at = 0; at < shown_.size(); at += 2) {
    const bool same = blank_[con.cells[at]] && ((con.cells[at + 1] ^ fill) & 0x70) == 0;
    shown_[at] = same ? con.cells[at] : ' ';
    shown_[at + 1] = same ? con.cells[at + 1] : fill;
  }
  // Erased in the terminal's default colours, no cell is known: every one
  // is drawn.
  stalerow_.fill(!erase_);
  if (glyphs_[0xC4].linedrawing) {
    out.append(std::string_view(enablelines_.bytes.data(), enablelines_.length));  // enacs
    inlines_ = true;
    leavelines(out);
  }
  cursorx_ = 1;
  cursory_ = 1;
}

void ScreenWriter::drawcell(const Console& con, int x, int y, OutputBuffer& out) noexcept {
  const auto at = static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2);
  const std::uint8_t ch = con.cells[at];
  const std::uint8_t attr = con.cells[at + 1];
  moveto(x, y, out);
  if (blank_[ch]) {
    setbackground(attr, out);
  } else {
    setattribute(attr, out);
  }
  putglyph(ch, out);
  shown_[at] = ch;
  shown_[at + 1] = attr;
  // After the last column the terminal holds a pending wrap; the next
  // write moves explicitly.
  cursorx_ = x < kColumns ? x + 1 : 0;
}

bool ScreenWriter::differs(const Console& con, int x, int y, bool stale) const noexcept {
  if (x < 1 || x > kColumns) return false;
  const auto at = static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2);
  return stale || !looksame(shown_[at], shown_[at + 1], con.cells[at], con.cells[at + 1]);
}

bool ScreenWriter::deferalone(const Console& con, int x, int y) noexcept {
  if (differs(con, x + 1, y, false) || alonecount_ >= alone_.size()) return false;
  alone_[alonecount_++] = static_cast<std::uint16_t>((y - 1) * kColumns + (x - 1));
  return true;
}

int ScreenWriter::eraserun(const Console& con, int x, int y, OutputBuffer& out) noexcept {
  const auto at = static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2);
  const std::uint8_t attr = con.cells[at + 1];
  int end = x;
  while (end <= kColumns) {
    const auto e = static_cast<std::size_t>(((y - 1) * kColumns + (end - 1)) * 2);
    if (!blank_[con.cells[e]] || ((con.cells[e + 1] ^ attr) & 0x70) != 0) break;
    ++end;
  }
  const int n = end - x;
  if (n < static_cast<int>(kEraseMin) && (end <= kColumns || n < 3)) return 0;
  moveto(x, y, out);
  setbackground(attr, out);
  if (end > kColumns) {
    out.append(seq::kEraseLine);
  } else {
    seq::ech(out, static_cast<unsigned>(n));
  }
  for (int e = x; e < end; ++e) {
    const auto c = static_cast<std::size_t>(((y - 1) * kColumns + (e - 1)) * 2);
    shown_[c] = con.cells[c];  // looks as the erased cell does
    shown_[c + 1] = con.cells[c + 1];
  }
  return end;
}

void ScreenWriter::rewritegap(int x, int y, OutputBuffer& out) noexcept {
  if (cursory_ != y || cursorx_ <= 0 || cursorx_ >= x || !attrknown_) return;
  unsigned rewrite = 0;
  for (int gx = cursorx_; gx < x; ++gx) {
    const auto g = static_cast<std::size_t>(((y - 1) * kColumns + (gx - 1)) * 2);
    const bool same =
        blank_[shown_[g]] ? ((shown_[g + 1] ^ attr_) & 0x70) == 0 : shown_[g + 1] == attr_;
    if (!same) return;
    rewrite += glyphs_[shown_[g]].length;
  }
  if (rewrite >= cufcost(x - cursorx_)) return;
  for (int gx = cursorx_; gx < x; ++gx) {
    putglyph(shown_[static_cast<std::size_t>(((y - 1) * kColumns + (gx - 1)) * 2)], out);
  }
  cursorx_ = x;
}

void ScreenWriter::drawrow(const Console& con, int y, OutputBuffer& out) noexcept {
  if (rowclean(con, y)) return;
  const bool stale = stalerow_[static_cast<std::size_t>(y)];
  stalerow_[static_cast<std::size_t>(y)] = false;  // all of it is drawn below
  bool lastdiffered = false;                       // the cell left of x differed before this pass
  for (int x = 1; x <= kColumns; ++x) {
    const auto at = static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2);
    if (!stale && (x & 3) == 1) {
      std::uint64_t a, b;
      std::memcpy(&a, con.cells.data() + at, sizeof a);
      std::memcpy(&b, shown_.data() + at, sizeof b);
      if (a == b) {
        x += 3;  // four cells the terminal already shows
        lastdiffered = false;
        continue;
      }
    }
    if (!differs(con, x, y, stale)) {
      // Alike on the terminal: kept as the screen has it from now on.
      shown_[at] = con.cells[at];
      shown_[at + 1] = con.cells[at + 1];
      lastdiffered = false;
      continue;
    }
    const bool leftdiffered = lastdiffered;
    lastdiffered = true;
    if (!stale && !leftdiffered && deferalone(con, x, y)) continue;
    if (erase_ && blank_[con.cells[at]]) {
      if (const int end = eraserun(con, x, y, out); end > 0) {
        x = end - 1;
        continue;
      }
    }
    if (!stale) rewritegap(x, y, out);
    drawcell(con, x, y, out);
  }
}

void ScreenWriter::drawalone(const Console& con, OutputBuffer& out) noexcept {
  // Grouped by their colours (a blank by its background), in screen order
  // within a group: a counting sort into a second fixed array, so nothing
  // is allocated.
  std::array<std::uint16_t, 257> start{};
  const auto key = [&](std::uint16_t cell) -> std::size_t {
    const std::uint8_t ch = con.cells[cell * 2u];
    const std::uint8_t attr = con.cells[cell * 2u + 1];
    return blank_[ch] ? (attr & 0x70u) : attr;
  };
  for (std::size_t i = 0; i < alonecount_; ++i) ++start[key(alone_[i]) + 1];
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  for (std::size_t i = 0; i < alonecount_; ++i) sorted_[start[key(alone_[i])]++] = alone_[i];
  for (std::size_t i = 0; i < alonecount_; ++i) {
    drawcell(con, sorted_[i] % kColumns + 1, sorted_[i] / kColumns + 1, out);
  }
  alonecount_ = 0;
}

void ScreenWriter::begin(const Console& con, RowHashes& newinner, ScrollPlan& plan,
                         OutputBuffer& out) noexcept {
  if (valid_) {
    plan = planscroll(con, newinner);
    if (plan.shift != 0) emitscroll(plan.shift, out);
  } else {
    innerknown_ = false;
    clearscreen(con, out);
    cursorshown_ = !con.cursorvisible();  // forces the cursor state out below
    valid_ = true;
  }
  if (!con.cursorvisible() && cursorshown_) {
    out.append(seq::kHideCursor);  // while drawing and after
    cursorshown_ = false;
  }
}

void ScreenWriter::end(const Console& con, const RowHashes& newinner, const ScrollPlan& plan,
                       OutputBuffer& out) noexcept {
  leavelines(out);  // between updates the terminal is in its normal set
  // The terminal now shows the screen: the band's hashes are the screen's.
  if (plan.hashed) {
    innerhash_ = newinner;
    innerknown_ = true;
  }
  for (int n = bells_.take(con.bells); n > 0; --n) out.append('\a');
  if (con.cursorvisible()) {
    moveto(con.cursorx, con.cursory <= rows_ ? con.cursory : rows_, out);
    if (!cursorshown_) {
      out.append(seq::kShowCursor);
      cursorshown_ = true;
    }
  }
}

void ScreenWriter::update(const Console& con, OutputBuffer& out) noexcept {
  // A cell that differs is drawn; a run of blanks in one background long
  // enough is erased instead; a cell that differs alone, between two that
  // don't (a frame's edge after a scroll), is drawn after the rest, grouped
  // by its colours, so that they change once per group.
  RowHashes newinner;
  ScrollPlan plan;
  begin(con, newinner, plan, out);
  for (int y = 1; y <= rows_; ++y) drawrow(con, y, out);
  drawalone(con, out);
  end(con, newinner, plan, out);
}

}  // namespace psri
