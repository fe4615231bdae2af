// SPDX-License-Identifier: MIT
#include "render/psf.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cp437.hpp"

namespace psri::render {

namespace {

constexpr off_t kMaxFontFile = 4 << 20;
constexpr std::size_t kMaxFontData = 4 << 20;

// Reads a font file, gzip'd or plain, of at most kMaxFontFile bytes on disk
// and kMaxFontData unpacked; anything but a regular file is refused before
// a byte is read, so a FIFO or a device can't hang or flood the reader.
bool readall(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFontFile) {
    why = S_ISDIR(st.st_mode)         ? std::strerror(EISDIR)
          : !S_ISREG(st.st_mode)      ? "not a regular file"
          : st.st_size > kMaxFontFile ? "too large for a console font"
                                      : std::strerror(errno);
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  gzFile f = gzdopen(fd, "rb");  // reads plain files as they are
  if (!f) {
    ::close(fd);
    why = std::strerror(ENOMEM);
    return false;
  }
  std::uint8_t buffer[16384];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > kMaxFontData) break;
  }
  const bool ok = n == 0 && bytes.size() <= kMaxFontData;
  if (!ok) why = bytes.size() > kMaxFontData ? "too large for a console font" : "can't be read";
  gzclose(f);
  return ok;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

bool loadfont(const std::string& path, Font& font, std::string& why) {
  std::vector<std::uint8_t> b;
  if (!readall(path, b, why)) return false;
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
