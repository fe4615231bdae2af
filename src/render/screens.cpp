// SPDX-License-Identifier: MIT
#include "render/screens.hpp"

#include <array>
#include <iterator>
#include <memory>

#include "files/files.hpp"
#include "reviewfile/text.hpp"
#include "viewer/session.hpp"

namespace psri::tool {

std::string numbered(const std::string& path, std::size_t page) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  const bool hasext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasext ? path.substr(0, dot) : path;
  const std::string ext = hasext ? path.substr(dot) : "";
  return stem + "-" + std::to_string(page) + ext;
}

bool loadfont(const std::string& path, render::Font& font, std::string& why) {
  Input in;
  return readinput(path, kMaxFontBytes, true, in, why) && render::readfont(in.bytes, font, why);
}

std::unique_ptr<render::Fonts> loadfonts(const std::optional<std::string>& path, std::string& why,
                                         std::string* failed) {
  const auto readfile = [&](const std::string& file, std::string& error) {
    Input in;
    render::FontFile font;
    if (!readinput(file, kMaxFontBytes, true, in, error) ||
        !render::readfontfile(in.bytes, font, error)) {
      return std::optional<render::FontFile>();
    }
    return std::optional<render::FontFile>(std::move(font));
  };
  const std::string base = defaultfont();
  std::vector<render::FontFile> files;
  // The one asked for, then the default where it lacks a glyph: either
  // must be there, as the one the pictures are drawn in.
  const std::string first = path ? *path : base;
  auto chosen = readfile(first, why);
  if (!chosen) {
    if (failed) *failed = first;
    return nullptr;
  }
  files.push_back(std::move(*chosen));
  std::string ignored;
  if (path) {
    if (auto fallback = readfile(base, ignored)) files.push_back(std::move(*fallback));
  }
  // The other code pages' letters, from beside the default font.
  const std::size_t slash = base.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : base.substr(0, slash + 1);
  for (const char* name : kLettersFonts) {
    if (auto letters = readfile(folder + name, ignored)) files.push_back(std::move(*letters));
  }
  return std::make_unique<render::Fonts>(std::move(files));
}

std::string gametitle(const ReviewFile& review) {
  return codepage::displayed(*review.codepage,
                             std::string_view(review.loaded.header.gamename.data()));
}

std::vector<Console> screens(const ReviewFile& review, const Views& views) {
  // A copy of the review of its own: the loaded one stays as loaded.
  auto r = std::make_unique<psri::Review>(review.loaded);
  auto s = std::make_unique<View>();
  drawscreen(*r, *s);

  std::vector<Console> out;
  const auto view = [&](std::int32_t offset) {
    s->outoffset = clampview(offset, r->revlength);
    drawview(*r, *s);
    out.push_back(s->con);
  };
  if (views.pages) {
    drawview(*r, *s);  // the first view, before any key
    out.push_back(s->con);
    const std::int32_t last = lastpage(r->revlength);
    for (std::int32_t offset = kWindowBytes; offset - kWindowBytes < last; offset += kWindowBytes) {
      view(offset);
    }
  } else if (views.row < 0) {
    drawview(*r, *s);  // the first view, before any key
    out.push_back(s->con);
  } else {
    view(views.row * kRowBytes);
  }
  return out;
}

std::vector<Console> screens(std::string_view file, const Views& views) {
  return screens(*loadreviewfile(std::string(file), static_cast<std::int64_t>(file.size())), views);
}

}  // namespace psri::tool
