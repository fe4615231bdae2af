// SPDX-License-Identifier: MIT
#include "screen/panels.hpp"

#include <cmath>

#include "layout/formatter.hpp"
#include "screen/template.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kSquare = 254;
constexpr std::uint8_t kEmptyShape = 250;  // · middle dot
constexpr std::uint8_t kHalfShape = 171;   // ½
constexpr int kTitleColor = 12;
constexpr int kHalfColor = 7;
constexpr int kEmptyColor = 8;  // the template's squares
constexpr int kBarCells = 11;   // ten squares and the half square after them
// Squares 1-10 run from green to red, two of each colour.
constexpr int kSquareColors[10] = {2, 2, 10, 10, 14, 14, 12, 12, 4, 4};

struct BarPlace {
  int x, y;
};
// The bars in the order of the ratings in the header.
constexpr BarPlace kBars[kRatings] = {{13, 23}, {13, 24}, {39, 23}, {39, 24}, {63, 23}, {63, 24}};

void square(Console& con, int x, int y) noexcept {
  if (x < 1 || x > kColumns) return;
  gotoxy(con, x, y);
  cprintf(con, "%c", kSquare);
}

}  // namespace

void titleline(Console& con, const ReviewHeader& header) noexcept {
  textcolor(con, kTitleColor);
  gotoxy(con, 11, 1);
  cprintf(con, "%s ", header.gamename.data());
  gotoxy(con, 62, 1);
  cprintf(con, "%s ", header.authorname.data());
}

void showdots(Console& con, int x, int y, int value, unsigned char half) noexcept {
  if (value >= 1 && value <= 10) {
    for (int k = value; k >= 1; --k) {
      textcolor(con, kSquareColors[k - 1]);
      square(con, x + k - 1, y);
    }
  }
  if (half == 1) {
    textcolor(con, kHalfColor);
    square(con, x + value, y);
  }
}

void drawratings(Console& con, const ReviewHeader& header) noexcept {
  for (int i = 0; i < kRatings; ++i) {
    const double r = header.rates[static_cast<std::size_t>(i)];
    const double whole = std::floor(r);
    // Held to 16 bits so the conversion is defined; out there no square is
    // drawn either way.
    const double held = whole < -32768.0 ? -32768.0 : (whole > 32767.0 ? 32767.0 : whole);
    const auto value = static_cast<std::int16_t>(std::isnan(held) ? 0.0 : held);
    const unsigned char half = whole != r ? 1 : 0;
    showdots(con, kBars[i].x, kBars[i].y, value, half);
  }
}

void ratingshapes(Console& con) noexcept {
  for (const BarPlace& bar : kBars) {
    for (int x = bar.x; x < bar.x + kBarCells && x <= kColumns; ++x) {
      const auto at = static_cast<std::size_t>(((bar.y - 1) * kColumns + (x - 1)) * 2);
      if (con.cells[at] != kSquare) continue;
      const int color = con.cells[at + 1] & 15;
      if (color == kEmptyColor) con.cells[at] = kEmptyShape;
      if (color == kHalfColor) con.cells[at] = kHalfShape;
    }
  }
}

void scrollbar(Console& con, int p_done, std::int16_t scrollycolor) noexcept {
  // fsom: the meter's cells, character and attribute, assembled before
  // they are shown in one copy.
  std::uint8_t fsom[kMeterCells * 2];
  for (int k = 1; k <= kMeterCells; ++k) {
    const MeterCell cell =
        k <= p_done ? MeterCell{kSquare, static_cast<std::uint8_t>(scrollycolor)} : meterscale(k);
    fsom[(k - 1) * 2] = cell.character;
    fsom[(k - 1) * 2 + 1] = cell.attribute;
  }
  puttext(con, kMeterLeft, kMeterRow, kMeterRight, kMeterRow, fsom);
}

std::int32_t meterposition(std::int32_t outoffset, std::int32_t revlength) noexcept {
  // A text of exactly one window has no range to scroll: its top is its last
  // page. The meter stays empty, as on the first view of any text.
  if (revlength == kWindowCells) return 0;
  return (25 * outoffset) / (revlength - kWindowCells);
}

}  // namespace psri
