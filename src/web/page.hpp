// SPDX-License-Identifier: MIT
// The review as a web page that scrolls as the viewer does.
#pragma once

#include <string>

#include "render/psf.hpp"
#include "source/reviewfile.hpp"

namespace psri::tool {

// Where a page of a site links to: the index, its neighbours in the index's
// order ("" for none) and the review file beside it.
struct PageLinks {
  std::string index = "index.html";
  std::string previous, previoustitle, next, nexttitle;
  std::string download, downloadname;
};

struct PageOptions {
  // The text row at the window's top on opening (clamped as the keys
  // clamp), -1 for the first view; "#row=N" in the address does the same.
  int row = -1;
  // The glyphs the screen is drawn with; none: the browser's monospace.
  const render::Font* font = nullptr;
  const PageLinks* links = nullptr;
};

// One standalone page (no network, no other file) showing the screen as the
// viewer does, in the font's glyphs and the CGA colours, scrolled by the
// viewer's keys, the mouse wheel and swipes over the text window. Every
// screen it can show is made here, by the viewer's own code: the text's
// rows once, the meter's row for each view (each distinct one once), the
// last top row; the page's script only draws those cells, moves the top row
// and clamps it as the key loop does. The whole text is in the page as text,
// for the browser's find, a copy and a screen reader, with the game, the
// reviewer and the ratings as numbers.
[[nodiscard]] std::string scrollpage(const ReviewFile& review, const PageOptions& options = {});

// The page's title: the game's name, then psri.
[[nodiscard]] std::string pagetitle(const ReviewFile& review);

}  // namespace psri::tool
