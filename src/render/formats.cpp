// SPDX-License-Identifier: MIT
#include "render/formats.hpp"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/palette.hpp"
#include "render/zpack.hpp"

namespace psri::render {

namespace {

// Deflate's level for PNG pictures (see encodepng), chosen by measure
// against ansilove on the same screen, a window full of text at 640x400
// (perf stat -r 30 of each program): ansilove 17.9 ms for 8,759 bytes;
// level 9 18.8 ms for 8,241; level 7 7.8 ms for 8,659; level 6 6.7 ms for
// 8,834. Level 7 is the fastest that is no larger; PNG's row filters don't
// help a 4-bit palette picture.
constexpr int kPngLevel = 7;

std::string utf8(std::uint8_t byte, const codepage::CodePage& page) {
  char u[4];
  return std::string(u, utf8::encode(codepage::display(page, byte), u));
}

void putbe32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(bytes, 4);
}

// One PNG chunk: length, type, data and the CRC of type and data.
void putchunk(std::string& out, const char (&type)[5], std::string_view data) {
  putbe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  const uLong crc = ::crc32(::crc32(0, nullptr, 0),
                            reinterpret_cast<const Bytef*>(out.data() + start), 4 + data.size());
  putbe32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

namespace {

// Scanline y (0 at the top, 16 to a text row) of the screen's picture, a
// colour number a pixel, into line.
void drawscanline(const Console& con, const Font& font, bool narrow, int y, std::uint8_t* line) {
  const int cellwidth = narrow ? kNarrowCellWidth : kCellWidth;
  const int row = y / Font::kHeight + 1;
  const auto glyphrow = static_cast<std::size_t>(y % Font::kHeight);
  for (int x = 1; x <= kColumns; ++x, line += cellwidth) {
    const std::uint8_t ch = con.character(x, row);
    const std::uint8_t attr = con.attr(x, row);
    const auto fg = static_cast<std::uint8_t>(attr & 0x0F);
    const auto bg = static_cast<std::uint8_t>((attr >> 4) & 0x07);
    const std::uint8_t bits = font.glyphs[ch][glyphrow];
    for (int col = 0; col < 8; ++col) line[col] = (bits & (0x80 >> col)) ? fg : bg;
    if (!narrow) line[8] = ch >= 0xC0 && ch <= 0xDF && (bits & 1) ? fg : bg;
  }
}

// A row of pixels as a PNG scanline of the 4-bit palette image: its filter
// byte (none: the rows are runs of few values, which deflate packs better
// unfiltered), then two pixels a byte.
char* putscanline(const std::uint8_t* line, int width, char* at) {
  *at++ = '\0';
  for (int x = 0; x < width; x += 2) {
    const int low = x + 1 < width ? line[x + 1] & 0x0F : 0;
    *at++ = static_cast<char>(((line[x] & 0x0F) << 4) | low);
  }
  return at;
}

std::size_t scanlinebytes(int width) {
  return static_cast<std::size_t>((width + 1) / 2) + 1;
}

// The PNG file of a 4-bit palette image of the 16 CGA colours from its
// scanlines. The encoder is ours, on zlib alone, so that every build of the
// tool writes the same bytes for the same picture.
std::string pngfile(int width, int height, std::string_view scanlines, int level) {
  const std::string packed = zlibstream(scanlines, level < 0 ? kPngLevel : level);
  if (packed.empty()) return {};
  std::string header;
  putbe32(header, static_cast<std::uint32_t>(width));
  putbe32(header, static_cast<std::uint32_t>(height));
  header +=
      std::string("\x04\x03\x00\x00\x00", 5);  // 4 bits, palette, deflate, no filter, no interlace
  std::string colors;
  for (const auto& c : palette::kCga) {
    colors += static_cast<char>(c.r);
    colors += static_cast<char>(c.g);
    colors += static_cast<char>(c.b);
  }
  std::string out("\x89PNG\r\n\x1a\n", 8);
  putchunk(out, "IHDR", header);
  putchunk(out, "PLTE", colors);
  putchunk(out, "IDAT", packed);
  putchunk(out, "IEND", {});
  return out;
}

}  // namespace

Image rasterize(const Console& con, const Font& font, bool narrow) {
  Image image;
  image.width = kColumns * (narrow ? kNarrowCellWidth : kCellWidth);
  image.height = kRows * Font::kHeight;
  image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
  for (int y = 0; y < image.height; ++y) {
    drawscanline(con, font, narrow, y,
                 image.pixels.data() + static_cast<std::size_t>(y * image.width));
  }
  return image;
}

std::string encodepng(const Image& image, int level) {
  std::string scanlines(scanlinebytes(image.width) * static_cast<std::size_t>(image.height), '\0');
  char* at = scanlines.data();
  for (int y = 0; y < image.height; ++y) {
    at = putscanline(image.pixels.data() + static_cast<std::size_t>(y * image.width), image.width,
                     at);
  }
  return pngfile(image.width, image.height, scanlines, level);
}

namespace {

// A glyph row's eight bits as eight 4-bit masks, the leftmost pixel in the
// top nibble: the pixels of a cell are then (mask & fg) | (~mask & bg) with
// fg and bg repeated in every nibble, four bytes of the PNG's row at once.
constexpr std::array<std::uint32_t, 256> kNibbleMasks = [] {
  std::array<std::uint32_t, 256> masks{};
  for (std::uint32_t bits = 0; bits < 256; ++bits) {
    for (int col = 0; col < 8; ++col) {
      if (bits & (0x80u >> col)) masks[bits] |= 0xFu << (28 - 4 * col);
    }
  }
  return masks;
}();

void putbytes(std::uint32_t nibbles, char* at) {
  at[0] = static_cast<char>(nibbles >> 24);
  at[1] = static_cast<char>(nibbles >> 16);
  at[2] = static_cast<char>(nibbles >> 8);
  at[3] = static_cast<char>(nibbles);
}

}  // namespace

// drawscanline and putscanline in one, a cell's eight pixels at a time;
// RenderPng.SameInputSameBytes holds the two ways to the same bytes.
std::string screenpng(const Console& con, const Font& font, bool narrow, int level) {
  const int width = kColumns * (narrow ? kNarrowCellWidth : kCellWidth);
  const int height = kRows * Font::kHeight;
  // The scanlines' buffer stays with the thread: a site draws thousands.
  thread_local std::string scanlines;
  scanlines.resize(scanlinebytes(width) * static_cast<std::size_t>(height));
  char* at = scanlines.data();
  for (int y = 0; y < height; ++y) {
    const int row = y / Font::kHeight + 1;
    const auto glyphrow = static_cast<std::size_t>(y % Font::kHeight);
    *at++ = '\0';  // filter type: none
    // A 9-pixel cell that starts in the middle of a byte leaves its last
    // pixel for the next: pending holds it in its top nibble.
    std::uint32_t pending = 0;
    for (int x = 1; x <= kColumns; ++x) {
      const std::uint8_t ch = con.character(x, row);
      const std::uint8_t attr = con.attr(x, row);
      const std::uint32_t fg = (attr & 0x0Fu) * 0x11111111u;
      const std::uint32_t bg = ((attr >> 4) & 0x07u) * 0x11111111u;
      const std::uint8_t bits = font.glyphs[ch][glyphrow];
      const std::uint32_t mask = kNibbleMasks[bits];
      const std::uint32_t eight = (mask & fg) | (~mask & bg);
      if (narrow) {
        putbytes(eight, at);
        at += 4;
        continue;
      }
      const std::uint32_t ninth = (ch >= 0xC0 && ch <= 0xDF && (bits & 1) ? fg : bg) & 0xFu;
      if (x % 2 == 1) {  // starts on a byte: eight pixels, the ninth pending
        putbytes(eight, at);
        at += 4;
        pending = ninth << 4;
      } else {  // starts mid-byte: nine pixels after the one pending
        *at++ = static_cast<char>(pending | (eight >> 28));
        putbytes((eight << 4) | ninth, at);
        at += 4;
      }
    }
  }
  return pngfile(width, height, scanlines, level);
}

std::string hexcolor(int color) {
  const auto c = palette::kCga[static_cast<std::size_t>(color)];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

std::string escapehtml(std::string_view text, Quotes quotes) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += quotes == Quotes::kEscaped ? "&quot;" : "\""; break;
      default: out += c;
    }
  }
  return out;
}

std::string htmlglyphs(const std::uint8_t* cells, int count, const codepage::CodePage& page) {
  std::string text;
  for (int x = 0; x < count; ++x) {
    text += invisible(cells[2 * x + 1]) ? std::string(" ") : utf8(cells[2 * x], page);
  }
  return escapehtml(text, Quotes::kKept);
}

namespace {

// The class of a run's attribute: foreground, background, blink.
std::string runclass(std::uint8_t attr) {
  return "f" + std::to_string(attr & 15) + " b" + std::to_string((attr >> 4) & 7) +
         ((attr & 0x80) ? " k" : "");
}

}  // namespace

std::string htmlrun(const std::uint8_t* cells, int count, const codepage::CodePage& page) {
  std::string out;
  int x = 0;
  while (x < count) {
    const std::uint8_t attr = cells[2 * x + 1];
    int end = x;
    while (end < count && cells[2 * end + 1] == attr) ++end;
    const int n = end - x;
    const std::string text = htmlglyphs(cells + 2 * x, n, page);
    out += "<span class=\"" + runclass(attr) + "\"" +
           (n > 1 ? " style=\"--n:" + std::to_string(n) + "\"" : "") + ">" + text + "</span>";
    x = end;
  }
  return out;
}

std::string htmlhead(const std::string& title) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=736\">\n<title>" +
      escapehtml(title) +
      "</title>\n<style>\n"
      "body { margin: 0; background: #000000; }\n"
      "pre.screen { width: 720px; margin: 0 0 16px 0; white-space: pre;\n"
      "  font: 15px/16px \"DejaVu Sans Mono\", monospace; }\n"
      "pre.screen span { display: inline-block; vertical-align: top; height: 16px;\n"
      "  width: calc(var(--n, 1) * 9px); overflow: hidden; }\n"
      ".k { animation: blink 0.9s step-end infinite; }\n"
      "@keyframes blink { 50% { color: transparent; } }\n";
  for (int i = 0; i < 16; ++i) {
    head += ".f" + std::to_string(i) + " { color: " + hexcolor(i) + "; }\n";
  }
  for (int i = 0; i < 8; ++i) {
    head += ".b" + std::to_string(i) + " { background: " + hexcolor(i) + "; }\n";
  }
  return head + "</style>\n</head>\n";
}

std::string tohtml(const std::vector<Console>& screens, const std::string& title,
                   const std::string& label, const codepage::CodePage& page) {
  // Each screen is a <pre> of rows, each row runs of one attribute. A run is
  // an inline block exactly as wide as its cells, so that every cell lies
  // where the VGA shows it whatever font the browser picks; the text stays
  // text, copied a line per row and found by the browser's find.
  std::string out = htmlhead(title) + "<body>\n";
  for (const Console& con : screens) {
    out += "<pre class=\"screen\" role=\"img\" aria-label=\"" + escapehtml(label) + "\">";
    for (int y = 1; y <= kRows; ++y) {
      out += htmlrun(con.cells.data() + (y - 1) * kColumns * 2, kColumns, page) + "\n";
    }
    out += "</pre>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string toansi(const std::vector<Console>& screens, ColorMode mode,
                   const codepage::CodePage& page) {
  std::string out;
  for (std::size_t s = 0; s < screens.size(); ++s) {
    const Console& con = screens[s];
    if (s > 0) out += "\n";
    for (int y = 1; y <= kRows; ++y) {
      int last = -1;
      for (int x = 1; x <= kColumns; ++x) {
        const std::uint8_t attr = con.attr(x, y);
        if (mode != ColorMode::kNone && attr != last) {
          // SGR: reset, then bold for a bright colour of the 8-colour mode,
          // the foreground, the background, and blink.
          char params[16];
          out += "\x1b[0;";
          if (mode == ColorMode::k8 && (attr & 15) >= 8) out += "1;";
          out.append(params, colorparameters(mode, true, attr & 15, params));
          out += ';';
          out.append(params, colorparameters(mode, false, (attr >> 4) & 7, params));
          if (attr & 0x80) out += ";5";
          out += 'm';
          last = attr;
        }
        const bool hidden = mode == ColorMode::kNone && invisible(attr);
        out += hidden ? std::string(" ") : utf8(con.character(x, y), page);
      }
      out += mode == ColorMode::kNone ? "\n" : "\x1b[0m\n";  // default colours at each line end
    }
  }
  return out;
}

}  // namespace psri::render
