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

ScreenWriter::ScrollPlan ScreenWriter::planscroll(const Console& con,
                                                  RowHashes& newinner) const noexcept {
  const ScrollBand& band = band_;
  if (band.top < 1 || band.bottom <= band.top || band.bottom > kRows) return {};
  const int height = band.bottom - band.top + 1;
  {
    // Most passes leave the band as the terminal shows it.
    bool changed = false;
    for (int y = band.top; y <= band.bottom && !changed; ++y) changed = !rowclean(con, y);
    if (!changed) return {};
  }
  // Candidate shifts are found by a hash of each row without its edge
  // cells, which stay in place while the rest moves (a frame's sides, in
  // colours of their own row by row) and are cheap to draw again.
  constexpr int kBytes = kColumns * 2;
  const int from = band.edge * 2, to = kBytes - band.edge * 2;
  const auto innerhash = [&](const std::uint8_t* row) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over 8-byte words
    std::uint64_t word = 0;
    for (int i = from; i + 8 <= to; i += 8) {
      std::memcpy(&word, row + i, sizeof word);
      h = (h ^ word) * 1099511628211ull;
    }
    std::memcpy(&word, row + to - 8, sizeof word);  // the tail, overlapping
    return (h ^ word) * 1099511628211ull;
  };
  // The terminal's rows were the screen's at the end of the last update,
  // so their hashes are kept from then.
  RowHashes computed{};
  const RowHashes& showninner = innerknown_ ? innerhash_ : computed;
  for (int y = band.top; y <= band.bottom; ++y) {
    newinner[static_cast<std::size_t>(y)] = innerhash(con.cells.data() + (y - 1) * kBytes);
    if (!innerknown_) {
      computed[static_cast<std::size_t>(y)] = innerhash(shown_.data() + (y - 1) * kBytes);
    }
  }
  // Roughly the bytes the drawing takes if row y shows what row y + shift
  // showed before: each differing glyph, a cursor move before each run of
  // them, and a colour change wherever the colours change along the way.
  // It stops counting once it passes the best so far.
  const unsigned sgrbytes = sgrcost(mode_);
  const auto cost = [&](int shift, unsigned limit) {
    unsigned bytes = 0;
    int attr = -1;
    const auto cell = [&](const std::uint8_t* now, int x) {
      if (now[x + 1] != attr) bytes += sgrbytes;
      attr = now[x + 1];
      bytes += glyphs_[now[x]].length;
    };
    for (int y = band.top; y <= band.bottom && bytes < limit; ++y) {
      const int source = y + shift;
      const bool brought = source < band.top || source > band.bottom;
      const std::uint8_t* now = con.cells.data() + (y - 1) * kBytes;
      const std::uint8_t* was = shown_.data() + (brought ? 0 : (source - 1) * kBytes);
      if (!brought &&
          newinner[static_cast<std::size_t>(y)] == showninner[static_cast<std::size_t>(source)]) {
        // All but the edges in place, or the whole row (by the hash: this is
        // an estimate; the drawing compares every cell).
        for (int x = 0; x < kBytes; x += 2) {
          if (x == from) x = to;
          if (now[x] == was[x] && now[x + 1] == was[x + 1]) continue;
          bytes += kMoveBytes;
          cell(now, x);
        }
        continue;
      }
      bool run = false;
      for (int word = 0; word < kBytes; word += 8) {
        if (!brought) {
          std::uint64_t a, b;
          std::memcpy(&a, now + word, sizeof a);
          std::memcpy(&b, was + word, sizeof b);
          if (a == b) {
            run = false;  // four cells in place
            continue;
          }
        }
        for (int x = word; x < word + 8; x += 2) {
          if (!brought && now[x] == was[x] && now[x + 1] == was[x + 1]) {
            run = false;
            continue;
          }
          if (!run) bytes += kMoveBytes;
          run = true;
          cell(now, x);
        }
      }
    }
    return bytes;
  };
  // Only the shifts that bring the most rows back into place, edges aside,
  // are worth counting in full. A shift of d rows can bring back at most
  // height - d, so the shortest are tried first and the search ends where
  // no longer one could equal the most found.
  std::array<int, 2 * kRows> rowsback{};
  int mostrows = 1;
  for (int distance = 1; distance < height && height - distance >= mostrows; ++distance) {
    for (const int shift : {distance, -distance}) {
      int rows = 0;
      for (int y = std::max(band.top, band.top - shift);
           y <= std::min(band.bottom, band.bottom - shift); ++y) {
        rows +=
            newinner[static_cast<std::size_t>(y)] == showninner[static_cast<std::size_t>(y + shift)]
                ? 1
                : 0;
      }
      rowsback[static_cast<std::size_t>(shift + kRows)] = rows;
      if (rows > mostrows) mostrows = rows;
    }
  }
  if (mostrows <= 1) return {0, true};  // no shift brings rows back

  // The candidates are counted first: drawing in place is then counted only
  // up to the cheapest of them.
  int best = 0;
  unsigned bestcost = ~0u;
  for (int shift = 1 - height; shift < height; ++shift) {
    if (shift == 0 || rowsback[static_cast<std::size_t>(shift + kRows)] < mostrows) continue;
    const unsigned c = cost(shift, bestcost) + kScrollBytes;
    if (c < bestcost) {
      bestcost = c;
      best = shift;
    }
  }
  if (cost(0, bestcost) < bestcost) best = 0;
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
