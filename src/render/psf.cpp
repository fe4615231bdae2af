// SPDX-License-Identifier: MIT
#include "render/psf.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cp437.hpp"

namespace psri::render {

namespace {

constexpr std::size_t kMaxFontData = 4 << 20;

// The font's bytes: a gzip'd file unpacked in memory, at most kMaxFontData
// of them; a plain file as it is.
bool unpacked(std::string_view file, std::vector<std::uint8_t>& bytes, std::string& why) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  if (file.size() < 2 || data[0] != 0x1f || data[1] != 0x8b) {
    bytes.assign(data, data + file.size());
    return true;
  }
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) {  // a gzip header and trailer
    why = std::strerror(ENOMEM);
    return false;
  }
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(file.size());
  std::uint8_t buffer[16384];
  int status = Z_OK;
  while (status == Z_OK && bytes.size() <= kMaxFontData) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    bytes.insert(bytes.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  if (bytes.size() > kMaxFontData) {
    why = "too large for a console font";
    return false;
  }
  if (status != Z_STREAM_END) {
    why = "can't be read";
    return false;
  }
  return true;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

bool readfont(std::string_view file, Font& font, std::string& why) {
  std::vector<std::uint8_t> b;
  if (!unpacked(file, b, why)) return false;
  std::size_t glyphcount = 0, glyphbytes = 0, height = 0, width = 0, glyphsat = 0, tableat = 0;
  bool table = false, psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    glyphcount = (b[2] & 0x01) ? 512 : 256;
    table = (b[2] & 0x06) != 0;
    glyphbytes = height = b[3];
    width = 8;
    glyphsat = 4;
  } else if (b.size() >= 32 && le32(b, 0) == 0x864ab572u) {
    psf2 = true;
    glyphsat = le32(b, 8);
    table = (le32(b, 12) & 1) != 0;
    glyphcount = le32(b, 16);
    glyphbytes = le32(b, 20);
    height = le32(b, 24);
    width = le32(b, 28);
  } else {
    why = "not a PSF console font";
    return false;
  }
  tableat = glyphsat + glyphcount * glyphbytes;
  if (width != Font::kWidth || height != Font::kHeight || glyphbytes != Font::kHeight ||
      tableat > b.size()) {
    why = "not an 8x16 font";
    return false;
  }
  if (!table) {
    why = "no Unicode table to find the CP437 characters by";
    return false;
  }

  // The characters each glyph draws. Sequences (combining forms) are
  // skipped: only single characters are looked up.
  std::map<char32_t, std::size_t> byunicode;
  std::size_t at = tableat;
  for (std::size_t g = 0; g < glyphcount && at < b.size(); ++g) {
    bool sequence = false;
    while (at < b.size()) {
      if (!psf2) {
        if (at + 1 >= b.size()) break;
        const unsigned v = b[at] | b[at + 1] << 8;
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE)
          sequence = true;
        else if (!sequence)
          byunicode.emplace(v, g);
      } else {
        const std::uint8_t c = b[at];
        if (c == 0xFF) {
          ++at;
          break;
        }
        if (c == 0xFE) {
          sequence = true;
          ++at;
          continue;
        }
        char32_t cp = 0;
        const std::size_t n = utf8::decode(
            std::string_view(reinterpret_cast<const char*>(b.data() + at), b.size() - at), cp);
        at += n;
        if (!sequence) byunicode.emplace(cp, g);
      }
    }
  }
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = cp437::display(static_cast<std::uint8_t>(byte));
    const auto found = byunicode.find(cp);
    if (found == byunicode.end()) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      why = std::string("no glyph for ") + hex + ", CP437 byte " + std::to_string(byte);
      return false;
    }
    for (int row = 0; row < Font::kHeight; ++row) {
      font.glyphs[static_cast<std::size_t>(byte)][static_cast<std::size_t>(row)] =
          b[glyphsat + found->second * glyphbytes + static_cast<std::size_t>(row)];
    }
  }
  return true;
}

}  // namespace psri::render
