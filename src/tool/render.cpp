// SPDX-License-Identifier: MIT
#include "tool/render.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "render/formats.hpp"
#include "render/psf.hpp"
#include "tool/outputfile.hpp"
#include "viewer/session.hpp"

namespace psri::tool {

namespace {

// Draws a review's screens with the viewer's session code and passes them to one of three
// encoders: ANSI text, an HTML page or PNG pictures. The command parses its options, reads the
// review into memory, collects a copy of the console for each view and then encodes those copies.
// HTML and PNG reach the disk through writefile, while ANSI text goes to standard output. Usage
// mistakes return 2, as do a review that can't be opened and an output file that can't be written.
constexpr const char* kRenderHelp =
    "usage: psri-tool render FILE (--png OUT | --html OUT | --ansi) [--row N | --pages]\n"
    "                            [--narrow] [--font PSF]\n"
    "\n"
    "Draws the screen psri shows for the review FILE, through the viewer's own\n"
    "screen code: as it first appears, with text row N (counted from 0) at the\n"
    "top of the window, or every page from the top to the last.\n"
    "\n"
    "  --png OUT   a picture in the VGA's 8x16 glyphs and CGA colours, 720x400\n"
    "              (9-pixel cells), or 640x400 with --narrow; with --pages, one\n"
    "              file per page, numbered: OUT-1.png, OUT-2.png, ...\n"
    "  --html OUT  one standalone web page, every screen one below the other\n"
    "  --ansi      UTF-8 text with colour sequences on standard output\n"
    "  --font PSF  the console font for --png (default " PSRI_DEFAULT_FONT ")\n";

// OUT.png to OUT-N.png for the pages after the first.
std::string numbered(const std::string& path, std::size_t page) {
  // A dot starts an extension only if it comes after the last slash: page 2 of 'out/a.png' is
  // 'out/a-2.png', but page 2 of 'out.d/a' is 'out.d/a-2'.
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  const bool hasext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasext ? path.substr(0, dot) : path;
  const std::string ext = hasext ? path.substr(dot) : "";
  return stem + "-" + std::to_string(page) + ext;
}

// The game's name, as the title line shows it, to title the page with.
std::string pagetitle(std::string_view file) {
  // Parses just the header and converts the NUL-terminated name to UTF-8 byte by byte. A game
  // named DOOM gives 'DOOM - psri'; an empty name gives 'psri' alone.
  ReviewHeader header;
  std::int32_t revlength = 0;
  const std::int16_t h = dos::openmemory(file);
  readheader(h, header, revlength);
  dos::close(h);
  std::string title;
  for (const char* p = header.gamename.data(); *p; ++p) {
    char u[4];
    title.append(u, cp437::encode_utf8(cp437::display(static_cast<std::uint8_t>(*p)), u));
  }
  return (title.empty() ? std::string() : title + " - ") + "psri";
}

}  // namespace

std::vector<Console> screens(std::string_view file, const Views& views) {
  static Session s;
  // The session outlives the call, so it is reset here; otherwise the previous review's state
  // would carry over into this one.
  s = Session{};
  loadreview(s, file);
  drawscreen(s);

  std::vector<Console> out;
  // The offset at which the window's end meets the text's end; revlength is doubled because a
  // screen cell takes two bytes.
  const std::int32_t last = 2 * s.revlength - kWindowBytes;
  // Offsets the way the key loop reaches them: clamped to the top, then to
  // the last page.
  const auto view = [&](std::int32_t offset) {
    if (offset < 0) offset = 0;
    if (offset > last) offset = last;
    s.outoffset = offset;
    drawview(s);
    out.push_back(s.con);
  };
  if (views.pages) {
    s.outoffset = 0;
    drawview(s);
    out.push_back(s.con);
    // Goes on while the previous page's top is still above last, and view clamps the final step.
    // With last at 2.5 windows the tops are 0, 1, 2 and 2.5 windows; with last at 0 or below the
    // first page is the only one.
    for (std::int32_t offset = kWindowBytes; offset - kWindowBytes < last; offset += kWindowBytes) {
      view(offset);
    }
  } else if (views.row <= 0) {
    // Row 0 comes here too and keeps the offset that loading left in the session.
    drawview(s);  // the first view, before any key
    out.push_back(s.con);
  } else {
    view(views.row * kRowBytes);
  }
  return out;
}

int render(const std::vector<std::string>& args) {
  std::string file, png, html, font = PSRI_DEFAULT_FONT;
  bool ansi = false, narrow = false;
  Views views;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but stands last matches none of its branches and ends in the
    // usage text.
    const bool hasvalue = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::fputs(kRenderHelp, stdout);
      return 0;
    } else if (a == "--png" && hasvalue) {
      png = args[++i];
    } else if (a == "--html" && hasvalue) {
      html = args[++i];
    } else if (a == "--font" && hasvalue) {
      font = args[++i];
    } else if (a == "--row" && hasvalue) {
      char* end = nullptr;
      const long row = std::strtol(args[++i].c_str(), &end, 10);
      // Trailing characters as in '12x' leave end short of the terminator, and a number too big
      // for long comes back as LONG_MAX, so both are refused.
      if (*end != '\0' || row < 0 || row > kMaxRows) {
        std::fprintf(stderr, "psri-tool: --row takes a text row from 0 to %d\n", kMaxRows);
        return 2;
      }
      views.row = static_cast<int>(row);
    } else if (a == "--pages") {
      views.pages = true;
    } else if (a == "--ansi") {
      ansi = true;
    } else if (a == "--narrow") {
      narrow = true;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      std::fputs(kRenderHelp, stderr);
      return 2;
    }
  }
  // Each term is 1 when that output was not asked for, so a sum of 2 means exactly one output was
  // chosen.
  if (file.empty() || (png.empty() + html.empty() + !ansi) != 2 ||
      (views.pages && views.row >= 0)) {
    std::fputs(kRenderHelp, stderr);
    return 2;
  }

  std::string bytes;
  {
    const std::int16_t h = dos::open(file.c_str(), dos::kReadOnly);
    if (h < 1) {
      std::fprintf(stderr, "psri-tool: can't read '%s'\n", file.c_str());
      return 2;
    }
    bytes.resize(static_cast<std::size_t>(dos::filelength(h)));
    const int n =
        bytes.empty() ? 0 : dos::read(h, bytes.data(), static_cast<unsigned>(bytes.size()));
    dos::close(h);
    // Cuts the buffer to the bytes that really arrived, which can be fewer than the file length.
    bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  }
  const std::vector<Console> shots = screens(bytes, views);

  std::string why;
  if (ansi) {
    const std::string text = render::toansi(shots);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!html.empty()) {
    const std::string page = render::tohtml(shots, pagetitle(bytes));
    if (!writefile(html, page, why)) {
      std::fprintf(stderr, "psri-tool: can't write '%s': %s\n", html.c_str(), why.c_str());
      return 2;
    }
    return 0;
  }
  // Loaded after the other two outputs have returned, so they need no console font.
  static render::Font glyphs;
  if (!render::loadfont(font, glyphs, why)) {
    std::fprintf(stderr, "psri-tool: %s\n", why.c_str());
    return 2;
  }
  for (std::size_t i = 0; i < shots.size(); ++i) {
    // A single screen keeps the name as given, even with --pages; otherwise numbering starts at 1
    // with the first page. Pages written before a failure stay on disk.
    const std::string out = shots.size() == 1 ? png : numbered(png, i + 1);
    const std::string encoded = render::encodepng(render::rasterize(shots[i], glyphs, narrow));
    if (encoded.empty() || !writefile(out, encoded, why)) {
      std::fprintf(stderr, "psri-tool: can't write '%s': %s\n", out.c_str(), why.c_str());
      return 2;
    }
  }
  return 0;
}

}  // namespace psri::tool
