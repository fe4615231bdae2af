// SPDX-License-Identifier: MIT
// The review as a web page that scrolls as the viewer does, and a site of
// such pages for a whole disk.
#pragma once

#include <string>

#include "render/psf.hpp"
#include "tool/review.hpp"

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
[[nodiscard]] std::string scrollpage(const Review& review, const PageOptions& options = {});

// The page's title: the game's name, then psri.
[[nodiscard]] std::string pagetitle(const Review& review);

struct SiteReport {
  int pages = 0;
  int unreadable = 0;
  int warned = 0;  // pages of reviews that check warns about
};

struct SiteOptions {
  unsigned jobs = 0;                   // threads; 0: one for each core
  const render::Font* font = nullptr;  // the pages' glyphs; none: monospace
};

// The run's summary line, without the program's name: pages written,
// files unreadable, reviews with warnings.
[[nodiscard]] std::string sitesummary(const SiteReport& report, const std::string& out);

// Writes a page per review file found in dir (review.dat in any case, at
// any depth, in order of their paths) into out, and an index.html that
// lists them all, sortable by each column. A page is named from its
// review's folder below dir, with every byte but letters, digits, '.', '_'
// and '-' replaced (a hash of the folder's path added where two names
// would be one), so that names stay when other reviews come and go and no
// file is written outside out. A manifest in out (.psri-site.json) lists
// what was written; the next run removes the pages of its own that it no
// longer makes, and touches no other file. A symbolic link where a file is
// to be written is refused. Messages go to stderr; false when out can't be
// made or written.
[[nodiscard]] bool writesite(const std::string& dir, const std::string& out, SiteReport& report,
                             const SiteOptions& options = {});

}  // namespace psri::tool
