// SPDX-License-Identifier: MIT
// The terminal writer's scrolling: planning which shift of the band costs
// fewest bytes, and emitting it.
#include <algorithm>
#include <array>
#include <cstring>

#include "terminal/screenwriter.hpp"
#include "terminal/sequences.hpp"
#include "terminal/writercosts.hpp"

namespace psri {

using namespace writer;

std::uint64_t innerhash(const std::uint8_t* row, int edge) noexcept {
  constexpr int kBytes = kColumns * 2;
  const int from = edge * 2, to = kBytes - edge * 2;
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over 8-byte words
  std::uint64_t word = 0;
  for (int i = from; i + 8 <= to; i += 8) {
    std::memcpy(&word, row + i, sizeof word);
    h = (h ^ word) * 1099511628211ull;
  }
  std::memcpy(&word, row + to - 8, sizeof word);  // the tail, overlapping
  return (h ^ word) * 1099511628211ull;
}

namespace {

constexpr int kRowBytes = kColumns * 2;

// Counts the cells of a row as the drawing would send them: a colour
// change wherever the colours change along the way, then the glyph.
struct CellCount {
  const ScrollFrames& f;
  unsigned bytes = 0;
  int attr = -1;
  void cell(const std::uint8_t* now, int x) noexcept {
    if (now[x + 1] != attr) bytes += f.sgrbytes;
    attr = now[x + 1];
    bytes += f.glyphs[now[x]].length;
  }
};

// A row whose inner cells are in place (by the hash: an estimate; the
// drawing compares every cell): only its edge cells that differ count,
// each with a move.
void countedges(CellCount& c, const std::uint8_t* now, const std::uint8_t* was) noexcept {
  const int from = c.f.band.edge * 2, to = kRowBytes - c.f.band.edge * 2;
  for (int x = 0; x < kRowBytes; x += 2) {
    if (x == from) x = to;
    if (now[x] == was[x] && now[x + 1] == was[x + 1]) continue;
    c.bytes += kMoveBytes;
    c.cell(now, x);
  }
}

// Any other row: every cell that differs from what was there (all of them
// for a row the scroll brings in, was null), a move before each run.
void countrow(CellCount& c, const std::uint8_t* now, const std::uint8_t* was) noexcept {
  bool run = false;
  for (int word = 0; word < kRowBytes; word += 8) {
    if (was) {
      std::uint64_t a, b;
      std::memcpy(&a, now + word, sizeof a);
      std::memcpy(&b, was + word, sizeof b);
      if (a == b) {
        run = false;  // four cells in place
        continue;
      }
    }
    for (int x = word; x < word + 8; x += 2) {
      if (was && now[x] == was[x] && now[x + 1] == was[x + 1]) {
        run = false;
        continue;
      }
      if (!run) c.bytes += kMoveBytes;
      run = true;
      c.cell(now, x);
    }
  }
}

}  // namespace

unsigned shiftcost(const ScrollFrames& f, int shift, unsigned limit) noexcept {
  CellCount c{f};
  for (int y = f.band.top; y <= f.band.bottom && c.bytes < limit; ++y) {
    const int source = y + shift;
    const bool brought = source < f.band.top || source > f.band.bottom;
    const std::uint8_t* now = f.now + (y - 1) * kRowBytes;
    const std::uint8_t* was = brought ? nullptr : f.was + (source - 1) * kRowBytes;
    const auto row = static_cast<std::size_t>(y);
    if (!brought && f.nowhash[row] == f.washash[static_cast<std::size_t>(source)]) {
      countedges(c, now, was);
    } else {
      countrow(c, now, was);
    }
  }
  return c.bytes;
}

namespace {

// How many of the band's rows a shift brings back into place, edges aside,
// indexed by shift + kRows; mostrows gets the most of any shift. A shift
// of d rows can bring back at most height - d, so the shortest are tried
// first and the search ends where no longer one could equal the most found.
std::array<int, 2 * kRows> rowsback(const ScrollFrames& f, int& mostrows) noexcept {
  std::array<int, 2 * kRows> back{};
  const int height = f.band.bottom - f.band.top + 1;
  mostrows = 1;
  for (int distance = 1; distance < height && height - distance >= mostrows; ++distance) {
    for (const int shift : {distance, -distance}) {
      int rows = 0;
      for (int y = std::max(f.band.top, f.band.top - shift);
           y <= std::min(f.band.bottom, f.band.bottom - shift); ++y) {
        rows +=
            f.nowhash[static_cast<std::size_t>(y)] == f.washash[static_cast<std::size_t>(y + shift)]
                ? 1
                : 0;
      }
      back[static_cast<std::size_t>(shift + kRows)] = rows;
      mostrows = std::max(mostrows, rows);
    }
  }
  return back;
}

}  // namespace

ScreenWriter::ScrollPlan ScreenWriter::planscroll(const Console& con,
                                                  RowHashes& newinner) const noexcept {
  const ScrollBand& band = band_;
  if (band.top < 1 || band.bottom <= band.top || band.bottom > kRows) return {};
  {
    // Most passes leave the band as the terminal shows it.
    bool changed = false;
    for (int y = band.top; y <= band.bottom && !changed; ++y) changed = !rowclean(con, y);
    if (!changed) return {};
  }
  // Candidate shifts are found by a hash of each row without its edge
  // cells, which stay in place while the rest moves (a frame's sides, in
  // colours of their own row by row) and are cheap to draw again. The
  // terminal's rows were the screen's at the end of the last update, so
  // their hashes are kept from then.
  RowHashes computed{};
  for (int y = band.top; y <= band.bottom; ++y) {
    newinner[static_cast<std::size_t>(y)] =
        innerhash(con.cells.data() + (y - 1) * kRowBytes, band.edge);
    if (!innerknown_) {
      computed[static_cast<std::size_t>(y)] =
          innerhash(shown_.data() + (y - 1) * kRowBytes, band.edge);
    }
  }
  const ScrollFrames frames{
      con.cells.data(), shown_.data(), newinner, innerknown_ ? innerhash_ : computed, band,
      glyphs_,          sgrcost(mode_)};
  // Only the shifts that bring the most rows back into place are worth
  // counting in full.
  int mostrows = 0;
  const std::array<int, 2 * kRows> back = rowsback(frames, mostrows);
  if (mostrows <= 1) return {0, true};  // no shift brings rows back

  // The candidates are counted first: drawing in place is then counted only
  // up to the cheapest of them.
  const int height = band.bottom - band.top + 1;
  int best = 0;
  unsigned bestcost = ~0u;
  for (int shift = 1 - height; shift < height; ++shift) {
    if (shift == 0 || back[static_cast<std::size_t>(shift + kRows)] < mostrows) continue;
    const unsigned c = shiftcost(frames, shift, bestcost) + kScrollBytes;
    if (c < bestcost) {
      bestcost = c;
      best = shift;
    }
  }
  if (shiftcost(frames, 0, bestcost) < bestcost) best = 0;
  return {best, true};
}

void ScreenWriter::emitscroll(int shift, OutputBuffer& out) noexcept {
  const ScrollBand& band = band_;
  // Default colours first: the lines a scroll brings in are erased in the
  // current background, across the terminal's whole width.
  out.append(seq::kSgrReset);
  attrknown_ = false;
  seq::csr(out, band.top, band.bottom);
  seq::cup(out, shift > 0 ? band.bottom : band.top, 1);
  for (int i = 0; i < (shift > 0 ? shift : -shift); ++i) {
    // LF at the bottom margin scrolls up; RI at the top, down.
    out.append(shift > 0 ? std::string_view("\n") : seq::kReverseIndex);
  }
  out.append(seq::kWholeScreen);
  // terminfo leaves the cursor undefined after a margin change (most
  // terminals send it home, not all): the next move is absolute.
  cursorx_ = 0;
  cursory_ = 0;

  // What the terminal now shows: the rows moved, the new ones unknown.
  const auto rowbytes = static_cast<std::size_t>(kColumns * 2);
  const auto rowat = [&](int y) { return static_cast<std::size_t>((y - 1) * kColumns * 2); };
  const auto moverow = [&](int to, int from) {
    std::memcpy(shown_.data() + rowat(to), shown_.data() + rowat(from), rowbytes);
  };
  const auto blankrow = [&](int y) { stalerow_[static_cast<std::size_t>(y)] = true; };
  if (shift > 0) {
    for (int y = band.top; y <= band.bottom; ++y) {
      if (y + shift <= band.bottom) {
        moverow(y, y + shift);
      } else {
        blankrow(y);
      }
    }
  } else {
    for (int y = band.bottom; y >= band.top; --y) {
      if (y + shift >= band.top) {
        moverow(y, y + shift);
      } else {
        blankrow(y);
      }
    }
  }
}

}  // namespace psri
