// SPDX-License-Identifier: MIT
#include "render/formats.hpp"

#include <png.h>

#include <cstdio>

#include "platform/cp437.hpp"
#include "platform/palette.hpp"

namespace psri::render {

namespace {

std::string utf8(std::uint8_t byte) {
  char u[4];
  return std::string(u, cp437::encode_utf8(cp437::display(byte), u));
}

std::string hexcolour(int colour) {
  const auto c = palette::kCga[static_cast<std::size_t>(colour)];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

void pngappend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

Image rasterize(const Console& con, const Font& font, bool narrow) {
  const int cellwidth = narrow ? 8 : 9;
  Image image;
  image.width = kColumns * cellwidth;
  image.height = kRows * Font::kHeight;
  image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 0);
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const std::uint8_t ch = con.character(x, y);
      const std::uint8_t attr = con.attr(x, y);
      const int fg = attr & 0x0F;
      const int bg = (attr >> 4) & 0x07;
      const bool linedrawing = ch >= 0xC0 && ch <= 0xDF;
      for (int row = 0; row < Font::kHeight; ++row) {
        const std::uint8_t bits = font.glyphs[ch][static_cast<std::size_t>(row)];
        std::uint8_t* line =
            image.pixels.data() +
            static_cast<std::size_t>(((y - 1) * Font::kHeight + row) * image.width +
                                     (x - 1) * cellwidth);
        for (int col = 0; col < 8; ++col) {
          line[col] = static_cast<std::uint8_t>((bits & (0x80 >> col)) ? fg : bg);
        }
        if (!narrow) line[8] = static_cast<std::uint8_t>(linedrawing && (bits & 1) ? fg : bg);
      }
    }
  }
  return image;
}

std::string encodepng(const Image& image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, pngappend, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i] = {palette::kCga[static_cast<std::size_t>(i)].r,
                  palette::kCga[static_cast<std::size_t>(i)].g,
                  palette::kCga[static_cast<std::size_t>(i)].b};
  }
  png_set_PLTE(png, info, colours, 16);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() +
                                             static_cast<std::size_t>(y * image.width)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string tohtml(const std::vector<Console>& screens, const std::string& title) {
  std::string escapedtitle;
  for (char c : title) {
    if (c == '&')
      escapedtitle += "&amp;";
    else if (c == '<')
      escapedtitle += "&lt;";
    else if (c == '>')
      escapedtitle += "&gt;";
    else
      escapedtitle += c;
  }
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      escapedtitle +
      "</title>\n<style>\n"
      "body { margin: 0; background: #000000; }\n"
      ".screen { display: grid; grid-template-columns: repeat(80, 9px); grid-auto-rows: 16px;\n"
      "  width: 720px; font: 16px/16px \"DejaVu Sans Mono\", monospace; margin: 0 0 16px 0; }\n"
      ".screen span { display: block; width: 9px; height: 16px; overflow: hidden;\n"
      "  text-align: center; white-space: pre; }\n"
      ".k { animation: blink 0.9s step-end infinite; }\n"
      "@keyframes blink { 50% { color: transparent; } }\n";
  for (int i = 0; i < 16; ++i)
    page += ".f" + std::to_string(i) + " { color: " + hexcolour(i) + "; }\n";
  for (int i = 0; i < 8; ++i) {
    page += ".b" + std::to_string(i) + " { background: " + hexcolour(i) + "; }\n";
  }
  page += "</style>\n</head>\n<body>\n";
  for (const Console& con : screens) {
    page += "<div class=\"screen\">\n";
    for (int y = 1; y <= kRows; ++y) {
      for (int x = 1; x <= kColumns; ++x) {
        const std::uint8_t ch = con.character(x, y);
        const std::uint8_t attr = con.attr(x, y);
        page += "<span class=\"f" + std::to_string(attr & 15) + " b" +
                std::to_string((attr >> 4) & 7) + ((attr & 0x80) ? " k" : "") + "\">";
        if (ch == '&')
          page += "&amp;";
        else if (ch == '<')
          page += "&lt;";
        else if (ch == '>')
          page += "&gt;";
        else
          page += utf8(ch);
        page += "</span>";
      }
      page += "\n";
    }
    page += "</div>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

std::string toansi(const std::vector<Console>& screens) {
  std::string out;
  for (std::size_t s = 0; s < screens.size(); ++s) {
    const Console& con = screens[s];
    if (s > 0) out += "\n";
    for (int y = 1; y <= kRows; ++y) {
      int last = -1;
      for (int x = 1; x <= kColumns; ++x) {
        const std::uint8_t attr = con.attr(x, y);
        if (attr != last) {
          const auto fg = palette::kCga[attr & 15];
          const auto bg = palette::kCga[(attr >> 4) & 7];
          char sgr[64];
          std::snprintf(sgr, sizeof sgr, "\x1b[0;38;2;%d;%d;%d;48;2;%d;%d;%d%sm", fg.r, fg.g, fg.b,
                        bg.r, bg.g, bg.b, (attr & 0x80) ? ";5" : "");
          out += sgr;
          last = attr;
        }
        out += utf8(con.character(x, y));
      }
      out += "\x1b[0m\n";  // default colours before each line end
    }
  }
  return out;
}

}  // namespace psri::render
