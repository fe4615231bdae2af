// SPDX-License-Identifier: MIT
// Turns the emulated screen into terminal output: only the cells that
// changed since the last update, with few cursor moves and colour changes.
//
// The writer knows nothing of the terminal device; it appends bytes to a
// fixed buffer, so tests and benchmarks can run it on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/console.hpp"
#include "terminal/bells.hpp"
#include "terminal/colormode.hpp"
#include "terminal/glyphs.hpp"

namespace psri {

// What the terminal can do, as the writer needs it: filled from terminfo
// and the locale once.
struct WriterCaps {
  ColorMode mode = ColorMode::kTrueColor;
  // The locale's character set is UTF-8; else only 7-bit bytes are sent.
  bool utf8 = true;
  // Without UTF-8: the sequences that enter and leave the line-drawing set
  // (terminfo smacs, rmacs; empty: none), and what the terminal takes for
  // each line-drawing name (terminfo acsc), indexed by the name.
  std::string_view enablelines, enterlines, leavelines;  // enacs, smacs, rmacs
  std::array<char, 128> lines{};
  // The terminal erases in the current background (terminfo bce) and can
  // erase characters (ech): runs of blanks are erased, not written.
  bool erase = false;
};

class OutputBuffer {
 public:
  // A full repaint with a colour change at every cell fits with room left.
  static constexpr std::size_t kCapacity = 192 * 1024;

  void clear() noexcept { size_ = 0; }
  void append(std::string_view text) noexcept {
    const std::size_t room = data_.size() - size_;
    const std::size_t n = text.size() < room ? text.size() : room;
    if (n > 0) std::memcpy(data_.data() + size_, text.data(), n);
    size_ += n;
  }
  void append(char c) noexcept {
    if (size_ < data_.size()) data_[size_++] = c;
  }
  // The first length bytes of a fixed-size array: the whole array is
  // copied, a constant size the compiler writes as a few moves, and the end
  // set after the part that counts.
  template <std::size_t N>
  void appendfixed(const std::array<char, N>& bytes, std::size_t length) noexcept {
    if (data_.size() - size_ < N) {
      append(std::string_view(bytes.data(), length < N ? length : N));
      return;
    }
    std::memcpy(data_.data() + size_, bytes.data(), N);
    size_ += length < N ? length : N;
  }
  // Decimal digits; the numbers sent are rows, columns, counts and colour
  // parts, so up to three digits are written without a division loop.
  void appendnumber(unsigned value) noexcept {
    if (value < 10) {
      append(static_cast<char>('0' + value));
    } else if (value < 100) {
      append(static_cast<char>('0' + value / 10));
      append(static_cast<char>('0' + value % 10));
    } else {
      appendlong(value);
    }
  }
  [[nodiscard]] std::string_view view() const noexcept { return {data_.data(), size_}; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

 private:
  void appendlong(unsigned value) noexcept;

  // Left uninitialised: only the first size_ bytes mean anything, and a
  // buffer that is not cleared at construction costs no memory until used.
  std::array<char, kCapacity> data_;
  std::size_t size_ = 0;
};

// The hash of each scroll band row without its edge cells, indexed by row.
using RowHashes = std::array<std::uint64_t, kRows + 1>;

class ScreenWriter {
 public:
  explicit ScreenWriter(ColorMode mode) noexcept;
  explicit ScreenWriter(const WriterCaps& caps) noexcept;

  // Forget what the terminal shows: the next update clears it and draws
  // every cell.
  void invalidate() noexcept { valid_ = false; }

  // Shows the screen's bytes in the code page's glyphs from the next
  // update on, which draws every cell; code page 437 until told.
  void setcodepage(const codepage::CodePage& page) noexcept;

  // Rows of the screen (full width) that may be moved by scrolling the
  // terminal inside a scroll region, when that and the cells still
  // differing cost fewer bytes than drawing the rows again; edge cells at
  // each end of a row stay in place as the rest moves. top 0 turns it off.
  struct ScrollBand {
    int top = 0, bottom = 0;
    int edge = 1;
  };
  void setscrollband(const ScrollBand& band) noexcept {
    band_ = band;
    innerknown_ = false;
  }
  void setscrollrows(int top, int bottom) noexcept { setscrollband({top, bottom, 1}); }

  // The screen's rows the terminal has room for, from the top: rows below
  // them are never drawn, so that nothing writes past the terminal's last
  // row and scrolls it. The next update draws every cell.
  void setrows(int rows) noexcept {
    rows_ = rows < 1 ? 1 : (rows > kRows ? kRows : rows);
    valid_ = false;
  }

  // Appends to out what brings the terminal from what it shows to con.
  // Nothing is appended when nothing changed.
  void update(const Console& con, OutputBuffer& out) noexcept;

  [[nodiscard]] ColorMode mode() const noexcept { return mode_; }

 private:
  void moveto(int x, int y, OutputBuffer& out) noexcept;
  void setattribute(std::uint8_t attr, OutputBuffer& out) noexcept;
  void appendcolor(bool foreground, int color, OutputBuffer& out) const noexcept;
  // Planning: the shift of the band (rows up; negative, down) whose scroll
  // and the drawing after it cost fewest bytes, or 0 for none; and, when
  // the band changed, the hashes of its rows on the screen.
  struct ScrollPlan {
    int shift = 0;
    bool hashed = false;  // newinner holds the screen's band rows
  };
  [[nodiscard]] ScrollPlan planscroll(const Console& con, RowHashes& newinner) const noexcept;
  // Emitting: the scroll, and what the terminal then shows.
  void emitscroll(int shift, OutputBuffer& out) noexcept;
  // Sends the glyph of a CP437 byte, switching the line-drawing set as
  // it needs.
  void putglyph(std::uint8_t ch, OutputBuffer& out) noexcept;
  void leavelines(OutputBuffer& out) noexcept;
  // The background of attr, keeping the foreground the terminal has: all a
  // blank needs.
  void setbackground(std::uint8_t attr, OutputBuffer& out) noexcept;
  // Whether two cells look alike on the terminal.
  [[nodiscard]] bool looksame(std::uint8_t ach, std::uint8_t aattr, std::uint8_t bch,
                              std::uint8_t battr) const noexcept;
  void clearscreen(const Console& con, OutputBuffer& out) noexcept;
  void drawcell(const Console& con, int x, int y, OutputBuffer& out) noexcept;

  // The steps of an update. First the scroll, or the clear of a terminal
  // whose content is not known, and the cursor hidden while drawing.
  void begin(const Console& con, RowHashes& newinner, ScrollPlan& plan, OutputBuffer& out) noexcept;
  // Then each row: every cell that differs, drawn, erased or deferred.
  void drawrow(const Console& con, int y, OutputBuffer& out) noexcept;
  // Whether the cell differs from what the terminal shows (stale: the
  // terminal's row is not known); a column off the row does not.
  [[nodiscard]] bool differs(const Console& con, int x, int y, bool stale) const noexcept;
  // A cell that differs alone, its right neighbour alike (a frame's edge
  // after a scroll), is kept for drawalone; false when it can't be.
  bool deferalone(const Console& con, int x, int y) noexcept;
  // A run of blanks in one background from x, erased where that is
  // shorter than writing it: the column after the run, or 0 for none.
  int eraserun(const Console& con, int x, int y, OutputBuffer& out) noexcept;
  // A short run of unchanged cells in the current colours between the
  // cursor and x, written again where that is cheaper than moving across.
  void rewritegap(int x, int y, OutputBuffer& out) noexcept;
  // Then the cells kept alone, grouped by colour so that each group
  // changes the colours once.
  void drawalone(const Console& con, OutputBuffer& out) noexcept;
  // Last the normal character set, the bell and the cursor.
  void end(const Console& con, const RowHashes& newinner, const ScrollPlan& plan,
           OutputBuffer& out) noexcept;
  // A row the terminal shows exactly as the screen holds it.
  [[nodiscard]] bool rowclean(const Console& con, int y) const noexcept;

  ColorMode mode_;
  void makeglyphs(const codepage::CodePage& page) noexcept;
  std::array<Glyph, 256> glyphs_{};
  bool utf8_ = true, haslines_ = false;
  struct Sequence {
    std::array<char, 16> bytes{};
    std::size_t length = 0;
  };
  Sequence enablelines_, enterlines_, leavelines_;
  std::array<char, 128> lines_{};
  bool inlines_ = false;  // the terminal is in its line-drawing set
  bool erase_ = false;
  std::array<bool, 256> blank_{};  // bytes whose glyph is a blank
  // Cells that differ alone, drawn after the others; at most the screen.
  std::array<std::uint16_t, kRows * kColumns> alone_{}, sorted_{};
  std::size_t alonecount_ = 0;  // in alone_, during an update
  struct ColorText {
    std::array<char, 16> bytes{};
    std::size_t length = 0;
  };
  // The SGR parameters of the 16 foreground, then the 8 background colours.
  std::array<ColorText, 24> colortext_{};
  bool valid_ = false;
  int rows_ = kRows;
  std::array<std::uint8_t, kScreenBytes> shown_{};
  // Rows whose content on the terminal is not known: the rows a scroll
  // brings in. They exist only inside one update, between the scroll and the
  // drawing, which draws every cell of them whatever it holds.
  std::array<bool, kRows + 1> stalerow_{};
  ScrollBand band_;
  // The band rows' hashes as the terminal shows them, where known: every
  // update ends with the terminal showing the screen, so the hashes the
  // planning took of the screen hold for the next update.
  RowHashes innerhash_{};
  bool innerknown_ = false;
  // The terminal's cursor and colours as the last output left them;
  // cursor x of 0 is the pending wrap after the last column of row
  // cursor y; both 0 means unknown.
  int cursorx_ = 0;
  int cursory_ = 0;
  bool attrknown_ = false;
  std::uint8_t attr_ = 0;
  bool cursorshown_ = true;
  BellCount bells_;
};

// The scroll's planning, named so that it can be tested alone.
//
// The hash of a row's cells (row-major, 80 of them) without edge cells at
// each end: rows that hash alike are taken for the same row moved.
[[nodiscard]] std::uint64_t innerhash(const std::uint8_t* row, int edge) noexcept;

// Two screens and what a shift of the band between them is weighed by: now
// the screen to show, was what the terminal shows, with their rows' inner
// hashes; the glyphs' lengths and a colour change's bytes of the mode.
struct ScrollFrames {
  const std::uint8_t* now;
  const std::uint8_t* was;
  const RowHashes& nowhash;
  const RowHashes& washash;
  ScreenWriter::ScrollBand band;
  const std::array<Glyph, 256>& glyphs;
  unsigned sgrbytes;
};

// Roughly the bytes the drawing takes after a shift of the band (rows up;
// negative, down; 0 for none), when row y shows what row y + shift showed:
// each differing glyph, a cursor move before each run of them, and a colour
// change wherever the colours change along the way. It stops counting once
// it passes limit.
[[nodiscard]] unsigned shiftcost(const ScrollFrames& frames, int shift, unsigned limit) noexcept;

}  // namespace psri
