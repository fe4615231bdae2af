// SPDX-License-Identifier: MIT
#include "layout/formatter.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/files.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;

std::int16_t colorclass(std::uint8_t byte, const TextColors& header) noexcept {
  if (byte >= 'A' && byte <= 'Z') return header.capscolor;
  if (byte >= 'a' && byte <= 'z') return header.lowcasecolor;
  if (byte >= '0' && byte <= '9') return header.numcolor;
  return header.miscolor;
}

// Every byte's attribute, looked up rather than tested: text alternates
// letters, blanks and marks, and the tests' branches guessed wrong at
// every change of class, most of the layout's time.
std::array<std::uint8_t, 256> colorclasses(const TextColors& header) noexcept {
  std::array<std::uint8_t, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    classes[static_cast<std::size_t>(b)] =
        static_cast<std::uint8_t>(colorclass(static_cast<std::uint8_t>(b), header));
  }
  return classes;
}

// revlength grows by the blanks of each line break; a file near the largest
// length can't push it past the largest 32-bit value.
void grow(std::int32_t& revlength, std::int32_t blanks) noexcept {
  revlength = revlength > INT32_MAX - blanks ? INT32_MAX : revlength + blanks;
}

// A CR in the cell at formloop, in column linenum: the rest of the row
// becomes blanks, from the CR's own cell up to column 75. A CR in column 76
// writes nothing and stays a CR cell with attribute 0. Returns the bytes of
// blanks the row took, stored or (past the buffer) not.
std::int32_t blankrow(std::uint8_t* formdat, std::int32_t formloop, std::int16_t linenum) noexcept {
  std::int32_t spaceloop = 0;
  for (; spaceloop < 2 * (kRowCells - linenum); spaceloop += 2) {
    if (formloop + spaceloop + 1 >= kFormBytes) continue;  // past the buffer: not stored
    formdat[formloop + spaceloop] = ' ';
    formdat[formloop + spaceloop + 1] = 0;
  }
  return spaceloop;
}

// What the passes read of the text, from textstart up to end, of a text
// that ends at textend.
FormatStats statsof(std::int32_t textstart, std::int32_t end, std::int32_t textend) noexcept {
  FormatStats stats;
  stats.textread = (end < textend ? end : textend) - textstart;
  stats.cut = end < textend;
  return stats;
}

}  // namespace

FormatStats formattext(std::int16_t openret, const TextColors& header, std::uint8_t* formdat,
                       std::int32_t& revlength) noexcept {
  const std::int32_t textstart = dos::tell(openret);
  const std::int32_t textend = dos::filelength(openret);
  std::int32_t formloop = 0;
  std::int16_t linenum = 0;

  // The text is read in one call and laid out from memory: each pass takes
  // one byte and a line break skips one more, so the passes the buffer
  // holds take at most two bytes a cell. A pass past the text's last byte
  // reads nothing and leaves its cell as it was, as a read at the end of
  // the file does; the file is left where those reads would leave it.
  std::array<std::uint8_t, 2 * kFormCells> text;
  const int got = dos::read(openret, text.data(), static_cast<unsigned>(text.size()));
  const std::int32_t available = got > 0 ? got : 0;
  std::int32_t at = 0;  // the position in the text the passes have reached
  const std::array<std::uint8_t, 256> classes = colorclasses(header);
  std::bitset<kMaxRows + 1> breaks;

  // One pass per cell up to and including cell revlength. The passes past
  // the last byte read nothing and leave trailing cells of character 0 in
  // the colour of "other" characters.
  //
  // The buffer holds 8000 cells. A text that needs more is cut there: the
  // passes stop at the buffer's end and revlength is held to it, so the
  // viewer scrolls through the first 105 whole rows and no more.
  while (formloop <= 2 * static_cast<std::int64_t>(revlength) && formloop < kFormBytes) {
    // A run of passes that each take a byte other than CR: a cell each, its
    // attribute the byte's class. Only a CR changes revlength.
    const std::int64_t lastpass =
        std::min<std::int64_t>(2 * static_cast<std::int64_t>(revlength), kFormBytes - 2);
    while (formloop <= lastpass && at < available &&
           text[static_cast<std::size_t>(at)] != kCarriageReturn) {
      const std::uint8_t byte = text[static_cast<std::size_t>(at++)];
      formdat[formloop] = byte;
      formdat[formloop + 1] = classes[byte];
      formloop += 2;
    }
    if (formloop > lastpass) break;
    // A pass that takes a CR, or none past the text's end. Its column: a
    // CR's blanks end each row, so rows are whole from the buffer's start.
    linenum = static_cast<std::int16_t>((formloop / 2) % kRowCells + 1);
    if (at < available) formdat[formloop] = text[static_cast<std::size_t>(at++)];
    if (formdat[formloop] == kCarriageReturn) {
      breaks.set(static_cast<std::size_t>(formloop / kRowBytes));
      const std::int32_t spaceloop = blankrow(formdat, formloop, linenum);
      formloop += spaceloop;
      grow(revlength, spaceloop / 2);
      // The byte after the CR (the LF of CR LF) is skipped unseen.
      ++at;
    } else {
      formdat[formloop + 1] = classes[formdat[formloop]];
    }
    formloop += 2;
  }
  if (revlength > kFormCells) revlength = kFormCells;
  dos::lseek(openret, textstart + at, SEEK_SET);
  FormatStats stats = statsof(textstart, textstart + at, textend);
  stats.breaks = breaks;
  return stats;
}

void cuttorows(std::int32_t& revlength) noexcept {
  revlength -= revlength % kRowCells;
}

}  // namespace psri
