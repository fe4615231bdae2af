// SPDX-License-Identifier: MIT
#include "layout/formatter.hpp"

#include <array>
#include <cstdio>

#include "platform/files.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;

std::int16_t colorclass(std::uint8_t byte, const ReviewHeader& header) noexcept {
  if (byte >= 'A' && byte <= 'Z') return header.capscolor;
  if (byte >= 'a' && byte <= 'z') return header.lowcasecolor;
  if (byte >= '0' && byte <= '9') return header.numcolor;
  return header.miscolor;
}

// revlength grows by the blanks of each line break; a file near the largest
// length can't push it past the largest 32-bit value.
void grow(std::int32_t& revlength, std::int32_t blanks) noexcept {
  revlength = revlength > INT32_MAX - blanks ? INT32_MAX : revlength + blanks;
}

}  // namespace

FormatStats formattext(std::int16_t openret, const ReviewHeader& header, std::uint8_t* formdat,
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

  // One pass per cell up to and including cell revlength. The passes past
  // the last byte read nothing and leave trailing cells of character 0 in
  // the colour of "other" characters.
  //
  // The buffer holds 8000 cells. A text that needs more is cut there: the
  // passes stop at the buffer's end and revlength is held to it, so the
  // viewer scrolls through the first 105 whole rows and no more.
  while (formloop <= 2 * static_cast<std::int64_t>(revlength)) {
    if (formloop >= kFormBytes) break;
    if (++linenum > kRowCells) linenum = 1;
    if (at < available) formdat[formloop] = text[static_cast<std::size_t>(at++)];
    if (formdat[formloop] == kCarriageReturn) {
      // The rest of the row becomes blanks, from the CR's own cell up to
      // column 75. A CR in column 76 writes nothing and stays a CR cell with
      // attribute 0.
      std::int32_t spaceloop = 0;
      for (; spaceloop < 2 * (kRowCells - linenum); spaceloop += 2) {
        if (formloop + spaceloop + 1 >= kFormBytes) continue;  // past the buffer: not stored
        formdat[formloop + spaceloop] = ' ';
        formdat[formloop + spaceloop + 1] = 0;
      }
      linenum = 0;
      formloop += spaceloop;
      grow(revlength, spaceloop / 2);
      // The byte after the CR (the LF of CR LF) is skipped unseen.
      ++at;
    } else {
      formdat[formloop + 1] = static_cast<std::uint8_t>(colorclass(formdat[formloop], header));
    }
    formloop += 2;
  }
  if (revlength > kFormCells) revlength = kFormCells;
  dos::lseek(openret, textstart + at, SEEK_SET);
  FormatStats stats;
  const std::int32_t end = textstart + at;
  stats.textread = (end < textend ? end : textend) - textstart;
  stats.cut = end < textend;
  return stats;
}

void cuttorows(std::int32_t& revlength) noexcept {
  revlength -= revlength % kRowCells;
}

}  // namespace psri
