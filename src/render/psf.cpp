// SPDX-License-Identifier: MIT
#include "render/psf.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/codepages.hpp"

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

// A PSF header's numbers: version 1's four bytes or version 2's 32.
struct PsfHeader {
  std::size_t glyphcount = 0, glyphbytes = 0, height = 0, width = 0, glyphsat = 0;
  bool table = false, psf2 = false;
};

bool readheader(const std::vector<std::uint8_t>& b, PsfHeader& h, std::string& why) {
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    h.glyphcount = (b[2] & 0x01) ? 512 : 256;
    h.table = (b[2] & 0x06) != 0;
    h.glyphbytes = h.height = b[3];
    h.width = 8;
    h.glyphsat = 4;
  } else if (b.size() >= 32 && le32(b, 0) == 0x864ab572u) {
    h.psf2 = true;
    h.glyphsat = le32(b, 8);
    h.table = (le32(b, 12) & 1) != 0;
    h.glyphcount = le32(b, 16);
    h.glyphbytes = le32(b, 20);
    h.height = le32(b, 24);
    h.width = le32(b, 28);
  } else {
    why = "not a PSF console font";
    return false;
  }
  if (h.width != Font::kWidth || h.height != Font::kHeight || h.glyphbytes != Font::kHeight ||
      h.glyphsat + h.glyphcount * h.glyphbytes > b.size()) {
    why = "not an 8x16 font";
    return false;
  }
  if (!h.table) {
    why = "no Unicode table to find the CP437 characters by";
    return false;
  }
  return true;
}

// The characters each glyph draws, from the Unicode table after the
// glyphs. Sequences (combining forms) are skipped: only single characters
// are looked up.
std::map<char32_t, std::size_t> unicodetable(const std::vector<std::uint8_t>& b,
                                             const PsfHeader& h) {
  std::map<char32_t, std::size_t> byunicode;
  std::size_t at = h.glyphsat + h.glyphcount * h.glyphbytes;
  for (std::size_t g = 0; g < h.glyphcount && at < b.size(); ++g) {
    bool sequence = false;
    while (at < b.size()) {
      if (!h.psf2) {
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
  return byunicode;
}

}  // namespace

bool readfont(std::string_view file, Font& font, std::string& why) {
  FontFile glyphs;
  if (!readfontfile(file, glyphs, why)) return false;
  std::vector<char32_t> missing;
  glyphsfor({&glyphs}, codepage::standard(), font, &missing);
  if (missing.empty()) return true;
  int byte = 0;
  while (codepage::display(codepage::standard(), static_cast<std::uint8_t>(byte)) != missing[0]) {
    ++byte;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(missing[0]));
  why = std::string("no glyph for ") + hex + ", CP437 byte " + std::to_string(byte);
  return false;
}

bool readfontfile(std::string_view file, FontFile& font, std::string& why) {
  std::vector<std::uint8_t> b;
  PsfHeader h;
  if (!unpacked(file, b, why) || !readheader(b, h, why)) return false;
  for (const auto& [cp, index] : unicodetable(b, h)) {
    Glyph& g = font.glyphs[cp];
    for (std::size_t row = 0; row < g.size(); ++row)
      g[row] = b[h.glyphsat + index * h.glyphbytes + row];
  }
  return true;
}

void glyphsfor(const std::vector<const FontFile*>& fonts, const codepage::CodePage& page, Font& out,
               std::vector<char32_t>* missing) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = codepage::display(page, static_cast<std::uint8_t>(byte));
    const Glyph* glyph = nullptr;
    for (const FontFile* f : fonts) {
      const auto found = f->glyphs.find(cp);
      if (found != f->glyphs.end()) {
        glyph = &found->second;
        break;
      }
    }
    auto& to = out.glyphs[static_cast<std::size_t>(byte)];
    if (glyph) {
      to = *glyph;
    } else {
      to.fill(0);
      if (missing) missing->push_back(cp);
    }
  }
}

Fonts::Fonts(std::vector<FontFile> files) : files_(std::move(files)) {
  for (const FontFile& f : files_) order_.push_back(&f);
}

const Fonts::Made& Fonts::made(const codepage::CodePage& page) const {
  const auto i = static_cast<std::size_t>(&page - codepage::all().data());
  std::call_once(once_[i], [&] { glyphsfor(order_, page, made_[i].font, &made_[i].missing); });
  return made_[i];
}

const Font& Fonts::of(const codepage::CodePage& page) const {
  return made(page).font;
}

const std::vector<char32_t>& Fonts::missing(const codepage::CodePage& page) const {
  return made(page).missing;
}

}  // namespace psri::render
