// SPDX-License-Identifier: MIT
#include "screen/template.hpp"

#include <cstddef>
#include <string_view>

#include "platform/cp437.hpp"

namespace psri {

namespace {

// The picture, one line per screen row, in the glyphs the screen shows.
constexpr std::string_view kPicture[kRows] = {
    "┌── Game: ──────────────────────────────────────── Reviewer: ──────────────────┐",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│  Funkee Scroll-φ-Meter: ▐····∙····∙····∙····∙····│····∙····∙····∙····∙····▌  │",
    "│──────────────────────────────────────────────────────────────────────────────│",
    "│ Graphics: ■■■■■■■■■■   Playability: ■■■■■■■■■■   Sound F/X: ■■■■■■■■■■  <PVL>│",
    "│ Music:    ■■■■■■■■■■   Scrolling:   ■■■■■■■■■■   Overall:   ■■■■■■■■■■  <'93>│",
    "└──────────────────────────────────────────────────────────────────────────────┘",
};

constexpr std::uint8_t kBlue = 0x01;
constexpr std::uint8_t kCyan = 0x03;
constexpr std::uint8_t kRed = 0x04;
constexpr std::uint8_t kDarkGrey = 0x08;
constexpr std::uint8_t kLightCyan = 0x0B;
constexpr std::uint8_t kLightRed = 0x0C;
constexpr std::uint8_t kLightMagenta = 0x0D;
constexpr std::uint8_t kWhite = 0x0F;
// Stands for the meter scale's own attributes (meterscale).
constexpr std::uint8_t kScale = 0xFF;

// An attribute run: every column up to and including `last` that the
// previous run did not cover.
struct Run {
  int last;
  std::uint8_t attribute;
};

struct RowRuns {
  int row;
  Run runs[20];
};

// The two reds of the frame alternate irregularly; the runs follow them.
constexpr RowRuns kRuns[] = {
    {1,
     {{4, kRed},
      {10, kLightRed},
      {20, kRed},
      {21, kLightRed},
      {23, kRed},
      {24, kLightRed},
      {25, kRed},
      {28, kLightRed},
      {29, kRed},
      {34, kLightRed},
      {35, kRed},
      {45, kLightRed},
      {46, kRed},
      {63, kLightRed},
      {65, kRed},
      {66, kLightRed},
      {67, kRed},
      {68, kLightRed},
      {80, kRed}}},
    {21,
     {{3, kRed},
      {4, kLightCyan},
      {10, kCyan},
      {11, kLightCyan},
      {16, kCyan},
      {17, kLightCyan},
      {18, kCyan},
      {20, kLightCyan},
      {24, kCyan},
      {26, kLightCyan},
      {27, kWhite},
      {76, kScale},
      {79, kWhite},
      {80, kRed}}},
    {22,
     {{16, kRed},
      {17, kLightRed},
      {19, kRed},
      {21, kLightRed},
      {22, kRed},
      {29, kLightRed},
      {30, kRed},
      {35, kLightRed},
      {36, kRed},
      {49, kLightRed},
      {50, kRed},
      {55, kLightRed},
      {56, kRed},
      {58, kLightRed},
      {60, kRed},
      {61, kLightRed},
      {80, kRed}}},
    {23,
     {{2, kRed},
      {12, kLightMagenta},
      {25, kDarkGrey},
      {38, kLightMagenta},
      {51, kDarkGrey},
      {62, kLightMagenta},
      {74, kDarkGrey},
      {79, kBlue},
      {80, kRed}}},
    {24,
     {{2, kRed},
      {12, kLightMagenta},
      {25, kDarkGrey},
      {38, kLightMagenta},
      {51, kDarkGrey},
      {62, kLightMagenta},
      {74, kDarkGrey},
      {79, kBlue},
      {80, kRed}}},
    {25,
     {{17, kRed},
      {18, kLightRed},
      {20, kRed},
      {22, kLightRed},
      {23, kRed},
      {29, kLightRed},
      {30, kRed},
      {48, kLightRed},
      {49, kRed},
      {52, kLightRed},
      {53, kRed},
      {55, kLightRed},
      {57, kRed},
      {58, kLightRed},
      {80, kRed}}},
};

// Rows 2-20: the side borders' colours, left and right; the inside is white.
struct Sides {
  std::uint8_t left, right;
};
constexpr Sides kSides[19] = {
    /* 2 */ {kRed, kRed},
    /* 3 */ {kRed, kRed},
    /* 4 */ {kLightRed, kLightRed},
    /* 5 */ {kLightRed, kRed},
    /* 6 */ {kRed, kLightRed},
    /* 7 */ {kLightRed, kLightRed},
    /* 8 */ {kLightRed, kRed},
    /* 9 */ {kLightRed, kLightRed},
    /* 10 */ {kLightRed, kLightRed},
    /* 11 */ {kLightRed, kLightRed},
    /* 12 */ {kLightRed, kLightRed},
    /* 13 */ {kLightRed, kLightRed},
    /* 14 */ {kLightRed, kLightRed},
    /* 15 */ {kLightRed, kRed},
    /* 16 */ {kRed, kLightRed},
    /* 17 */ {kLightRed, kLightRed},
    /* 18 */ {kLightRed, kRed},
    /* 19 */ {kRed, kLightRed},
    /* 20 */ {kLightRed, kRed},
};

constexpr std::size_t at(int x, int y) {
  return static_cast<std::size_t>(((y - 1) * kColumns + (x - 1)) * 2);
}

constexpr std::array<std::uint8_t, kScreenBytes> build() {
  std::array<std::uint8_t, kScreenBytes> screen{};
  for (int y = 1; y <= kRows; ++y) {
    std::string_view line = kPicture[y - 1];
    for (int x = 1; x <= kColumns; ++x) {
      char32_t cp = 0;
      const std::size_t used = utf8::decode(line, cp);
      line.remove_prefix(used);
      const int byte = cp437::from_unicode(cp);
      // A character the screen can't show stops the build here.
      if (used == 0 || byte < 0) throw "the picture holds a character outside CP437";
      screen[at(x, y)] = static_cast<std::uint8_t>(byte);
    }
    if (!line.empty()) throw "a picture row is longer than the screen";
  }
  for (int y = 2; y <= 20; ++y) {
    screen[at(1, y) + 1] = kSides[y - 2].left;
    for (int x = 2; x <= 79; ++x) screen[at(x, y) + 1] = kWhite;
    screen[at(80, y) + 1] = kSides[y - 2].right;
  }
  for (const RowRuns& r : kRuns) {
    int x = 1;
    for (const Run& run : r.runs) {
      for (; run.last != 0 && x <= run.last; ++x) {
        screen[at(x, r.row) + 1] =
            run.attribute == kScale ? meterscale(x - kMeterLeft + 1).attribute : run.attribute;
      }
    }
    if (x != kColumns + 1) throw "a row's attribute runs don't reach column 80";
  }
  for (int k = 1; k <= kMeterCells; ++k) {
    if (screen[at(kMeterLeft + k - 1, kMeterRow)] != meterscale(k).character) {
      throw "the picture's meter scale differs from the meter's own";
    }
  }
  return screen;
}

}  // namespace

constexpr std::array<std::uint8_t, kScreenBytes> kTemplate = build();
const std::array<std::uint8_t, kScreenBytes> VIEWSCR = kTemplate;

void painttemplate(Console& con) noexcept {
  puttext(con, 1, 1, kColumns, kRows, VIEWSCR.data());
}

}  // namespace psri
