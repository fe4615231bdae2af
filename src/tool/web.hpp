// SPDX-License-Identifier: MIT
// The review as a web page that scrolls as the viewer does, and a site of
// such pages for a whole disk.
#pragma once

#include <string>

#include "tool/review.hpp"

namespace psri::tool {

// One standalone page (no network, no other file) showing the screen as the
// viewer does, scrolled by the viewer's keys, the mouse wheel and swipes.
// Every screen it can show is made here, by the viewer's own code: the
// text's rows once, the meter's row for each view, the last top row; the
// page's script only moves the top row and clamps it as the key loop does.
// row: the text row at the window's top on opening (clamped as the keys
// clamp), -1 for the first view; "#row=N" in the address does the same.
[[nodiscard]] std::string scrollpage(const Review& review, int row = -1);

// The page's title: the game's name, then psri.
[[nodiscard]] std::string pagetitle(const Review& review);

struct SiteReport {
  int pages = 0;
  int unreadable = 0;
};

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
[[nodiscard]] bool writesite(const std::string& dir, const std::string& out, SiteReport& report);

}  // namespace psri::tool
