// SPDX-License-Identifier: MIT
#include "review/header.hpp"

#include <climits>
#include <cstdlib>

#include "platform/files.hpp"

namespace psri {

namespace {

// Reads the header's fields in order. Once the file has ended, every later
// field is left as it starts (0, or the empty name), so a file that ends
// inside the header ends the reader too.
struct Reader {
  std::int16_t handle;
  bool ended = false;
  std::int64_t position = 0;  // bytes from the start of the file

  // Reads up to count bytes; returns how many arrived.
  int take(char* into, unsigned count) noexcept {
    if (ended) return 0;
    const int n = dos::read(handle, into, count);
    const int got = n > 0 ? n : 0;
    if (static_cast<unsigned>(got) < count) ended = true;
    position += got;
    return got;
  }

  // A name runs up to its byte 19. The first 29 bytes are kept; the rest are
  // read past, so the text still begins right after the byte 19.
  std::int16_t name(std::array<char, kNameBytes + 1>& into, HeaderField& field) noexcept {
    field.offset = clamp32(position);
    std::int64_t readlength = 0;
    if (!ended) {
      bool found = false;
      readlength = dos::readuntil(handle, kNameEnd, into.data(), kNameBytes, found);
      position += readlength + (found ? 1 : 0);
      ended = !found;
    }
    into[static_cast<std::size_t>(readlength < kNameBytes ? readlength : kNameBytes)] = '\0';
    field.length = clamp16(position - field.offset);
    return clamp16(readlength);
  }

  static std::int32_t clamp32(std::int64_t v) noexcept {
    return v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
  }
  static std::int16_t clamp16(std::int64_t v) noexcept {
    return v > INT16_MAX ? INT16_MAX : static_cast<std::int16_t>(v);
  }
};

}  // namespace

void readheader(std::int16_t openret, ReviewHeader& header, std::int32_t& revlength,
                HeaderLayout* layout) noexcept {
  HeaderLayout scratch;
  HeaderLayout& where = layout ? *layout : scratch;
  Reader reader{openret};
  reader.position = dos::tell(openret);

  // A rating takes 2 bytes, or 3 when its second byte is a decimal point.
  for (std::size_t ratect = 0; ratect < header.rates.size(); ++ratect) {
    char ratexfer[4] = {};
    where.rates[ratect].offset = Reader::clamp32(reader.position);
    int length = reader.take(ratexfer, 2);
    if (length == 2 && ratexfer[1] == '.') length += reader.take(ratexfer + 2, 1);
    ratexfer[length] = '\0';  // the conversion sees exactly the field's bytes
    header.rates[ratect] = std::atof(ratexfer);
    where.rates[ratect].length = static_cast<std::int16_t>(length);
  }

  std::int16_t* const colors[] = {&header.capscolor, &header.lowcasecolor, &header.numcolor,
                                  &header.miscolor, &header.scrollycolor};
  for (std::size_t i = 0; i < 5; ++i) {
    char colorxfer[3] = {};
    where.colors[i].offset = Reader::clamp32(reader.position);
    const int length = reader.take(colorxfer, 2);
    colorxfer[length] = '\0';
    *colors[i] = static_cast<std::int16_t>(std::atol(colorxfer));
    where.colors[i].length = static_cast<std::int16_t>(length);
  }

  where.authorlength = reader.name(header.authorname, where.authorname);
  where.gamelength = reader.name(header.gamename, where.gamename);
  where.truncated = reader.ended;

  revlength = dos::filelength(openret) - dos::tell(openret);
  if (revlength < 0) revlength = 0;
}

}  // namespace psri
