// SPDX-License-Identifier: MIT
// psri-tool render: the viewer's screens for a review, drawn by the
// viewer's own screen code.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "render/psf.hpp"
#include "reviewfile/reviewfile.hpp"

namespace psri::tool {

// Which views of the review to draw.
struct Views {
  bool pages = false;  // every page, top to last
  int row = -1;        // the text row at the window's top; -1 for the first view
};

// The screens the viewer shows for the review: the first view (before any
// key), the view scrolled to a row (clamped as the keys clamp), or every
// page.
[[nodiscard]] std::vector<Console> screens(const ReviewFile& review, const Views& views);
// The same for a review file's bytes.
[[nodiscard]] std::vector<Console> screens(std::string_view file, const Views& views);

// The game's name as the title line shows it, as UTF-8 ("" for none).
[[nodiscard]] std::string gametitle(const ReviewFile& review);

// Reads the PSF font at path, bounded as every input is.
[[nodiscard]] bool loadfont(const std::string& path, render::Font& font, std::string& why);

// The fonts of the letters of the other code pages that the VGA font
// lacks, of the same console-data package and beside the default font:
// LatArCyrHeb-16 (Latin-2, Baltic, Cyrillic) and iso07.f16 (Greek), the
// two 8x16 fonts that together hold every letter of every code page here.
inline constexpr const char* kLettersFonts[] = {"LatArCyrHeb-16.psf.gz", "iso07.f16.psf.gz"};

// The fonts pictures and pages are drawn with, for every code page: each
// glyph from the font at path (--font), or where it lacks one, or without
// it, from the default font; the letters the default lacks from the
// letters fonts beside it. Null, with why, where the font at path (or,
// without one, the default) can't be read as a font.
[[nodiscard]] std::unique_ptr<render::Fonts> loadfonts(const std::optional<std::string>& path,
                                                       std::string& why,
                                                       std::string* failed = nullptr);

// OUT.png to OUT-N.png: the file of page N.
[[nodiscard]] std::string numbered(const std::string& path, std::size_t page);

}  // namespace psri::tool
