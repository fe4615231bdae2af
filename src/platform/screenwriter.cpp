#include "platform/screenwriter.hpp"

#include "platform/cp437.hpp"
#include "platform/palette.hpp"

namespace psri {

namespace {

struct Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

constexpr std::array<Glyph, 256> makeglyphs() {
  std::array<Glyph, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b].length = static_cast<std::uint8_t>(
        cp437::encode_utf8(cp437::display(static_cast<std::uint8_t>(b)), table[b].bytes.data()));
  }
  return table;
}

// UTF-8 of every byte's glyph; none of them is a control character.
constexpr std::array<Glyph, 256> kGlyphUtf8 = makeglyphs();

constexpr unsigned digits(unsigned v) { return v >= 10 ? 2 : 1; }

// Bytes of "ESC [ y ; x H" and of "ESC [ n C".
constexpr unsigned cupcost(int x, int y) {
  return 4 + digits(static_cast<unsigned>(y)) + digits(static_cast<unsigned>(x));
}
constexpr unsigned cufcost(int n) { return n == 1 ? 3 : 3 + digits(static_cast<unsigned>(n)); }

}  // namespace

void OutputBuffer::append(std::string_view text) noexcept {
  const std::size_t room = data_.size() - size_;
  const std::size_t n = text.size() < room ? text.size() : room;
  for (std::size_t i = 0; i < n; ++i) data_[size_ + i] = text[i];
  size_ += n;
}

void OutputBuffer::append(char c) noexcept {
  if (size_ < data_.size()) data_[size_++] = c;
}

void OutputBuffer::appendnumber(unsigned value) noexcept {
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
  if (cursory_ == y && cursorx_ > 0 && cursorx_ < x &&
      cufcost(x - cursorx_) < cupcost(x, y)) {
    out.append("\x1b[");  // CUF: cursor forward
    if (x - cursorx_ > 1) out.appendnumber(static_cast<unsigned>(x - cursorx_));
    out.append('C');
  } else {
    out.append("\x1b[");  // CUP: cursor to row;column
    out.appendnumber(static_cast<unsigned>(y));
    out.append(';');
    out.appendnumber(static_cast<unsigned>(x));
    out.append('H');
  }
  cursorx_ = x;
  cursory_ = y;
}

void ScreenWriter::appendcolor(bool foreground, int colour, OutputBuffer& out) const noexcept {
  switch (mode_) {
    case ColorMode::kTrueColor: {
      const palette::Rgb c = palette::kCga[static_cast<std::size_t>(colour)];
      out.append(foreground ? "38;2;" : "48;2;");
      out.appendnumber(c.r);
      out.append(';');
      out.appendnumber(c.g);
      out.append(';');
      out.appendnumber(c.b);
      return;
    }
    case ColorMode::k256:
      out.append(foreground ? "38;5;" : "48;5;");
      out.appendnumber(palette::k256OfCga[static_cast<std::size_t>(colour)]);
      return;
    case ColorMode::k16:
    case ColorMode::k8: {
      const unsigned ansi = palette::kAnsiOfCga[static_cast<std::size_t>(colour & 7)];
      unsigned base = foreground ? 30 : 40;
      if (mode_ == ColorMode::k16 && foreground && colour >= 8) base = 90;
      out.appendnumber(base + ansi);
      return;
    }
  }
}

void ScreenWriter::setattribute(std::uint8_t attr, OutputBuffer& out) noexcept {
  if (attrknown_ && attr == attr_) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  const int oldfg = attr_ & 0x0F;
  const int oldbg = (attr_ >> 4) & 0x07;
  const bool oldblink = (attr_ & 0x80) != 0;

  out.append("\x1b[");  // SGR
  bool first = true;
  auto separate = [&] {
    if (!first) out.append(';');
    first = false;
  };
  if (mode_ == ColorMode::k8) {
    const bool bold = fg >= 8;
    if (!attrknown_ || bold != (oldfg >= 8)) {
      separate();
      out.append(bold ? "1" : "22");  // bold, or normal intensity
    }
    if (!attrknown_ || (fg & 7) != (oldfg & 7)) {
      separate();
      appendcolor(true, fg, out);
    }
  } else if (!attrknown_ || fg != oldfg) {
    separate();
    appendcolor(true, fg, out);
  }
  if (!attrknown_ || bg != oldbg) {
    separate();
    appendcolor(false, bg, out);
  }
  if (!attrknown_ || blink != oldblink) {
    separate();
    out.append(blink ? "5" : "25");  // blink, or steady
  }
  out.append('m');
  attr_ = attr;
  attrknown_ = true;
}

void ScreenWriter::update(const Console& con, OutputBuffer& out) noexcept {
  if (!valid_) {
    out.append("\x1b[0m\x1b[H\x1b[2J");  // default colours, home, erase the display
    cursorx_ = 1;
    cursory_ = 1;
    attrknown_ = false;
    cursorshown_ = !con.cursorvisible();  // forces the cursor state out below
    bells_ = con.bells;
  }
  const bool hide = !con.cursorvisible();
  if (hide && cursorshown_) {
    out.append("\x1b[?25l");  // hide the cursor while drawing and after
    cursorshown_ = false;
  }

  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const auto at = static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2);
      const std::uint8_t ch = con.cells[at];
      const std::uint8_t attr = con.cells[at + 1];
      if (valid_ && shown_[at] == ch && shown_[at + 1] == attr) continue;

      // A short run of unchanged cells in the current colours is cheaper to
      // write again than to move across.
      if (cursory_ == y && cursorx_ > 0 && cursorx_ < x && attrknown_) {
        unsigned rewrite = 0;
        bool possible = true;
        for (int gx = cursorx_; gx < x && possible; ++gx) {
          const auto g = static_cast<std::size_t>(((y - 1) * kColumns + (gx - 1)) * 2);
          possible = shown_[g + 1] == attr_;
          rewrite += kGlyphUtf8[shown_[g]].length;
        }
        if (possible && rewrite < cufcost(x - cursorx_)) {
          for (int gx = cursorx_; gx < x; ++gx) {
            const auto g = static_cast<std::size_t>(((y - 1) * kColumns + (gx - 1)) * 2);
            const Glyph& glyph = kGlyphUtf8[shown_[g]];
            out.append(std::string_view(glyph.bytes.data(), glyph.length));
          }
          cursorx_ = x;
        }
      }
      moveto(x, y, out);
      setattribute(attr, out);
      const Glyph& glyph = kGlyphUtf8[ch];
      out.append(std::string_view(glyph.bytes.data(), glyph.length));
      shown_[at] = ch;
      shown_[at + 1] = attr;
      // After the last column the terminal holds a pending wrap; the next
      // write moves explicitly.
      cursorx_ = x < kColumns ? x + 1 : 0;
    }
  }
  valid_ = true;

  if (con.bells != bells_) {
    out.append('\a');  // one bell for all rung since the last update
    bells_ = con.bells;
  }
  if (!hide) {
    moveto(con.cursorx, con.cursory, out);
    if (!cursorshown_) {
      out.append("\x1b[?25h");  // show the cursor
      cursorshown_ = true;
    }
  }
}

}  // namespace psri
