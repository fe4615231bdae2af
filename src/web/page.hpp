// SPDX-License-Identifier: MIT
// The review as a web page that scrolls as the viewer does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/psf.hpp"
#include "reviewfile/reviewfile.hpp"

namespace psri::tool {

// Where a page of a site links to: the index, its neighbours in the index's
// order ("" for none) and the review file beside it. A site's run that
// finds a page's review and links as the last run left them keeps its
// files: every member here counts (site's madeof).
struct PageLinks {
  std::string index = "index.html";
  std::string previous, previoustitle, next, nexttitle;
  std::string download, downloadname;
  std::string sitetitle;  // the site's name: the page's title is "GAME - SITE"
  std::string image;      // a picture of the first screen beside the page, for OpenGraph
  std::string favicon;    // the site's icon
  std::string canonical;  // the page's absolute address, where the site has a base address
  // The site's files that hold what every page would repeat, beside the
  // page: the script, the style, and the screen's glyphs, colours and
  // measures (a script that sets window.psriScreen). "" for each: the page
  // holds its own.
  std::string script, style, glyphs;
};

// The bytes of those shared files: the page's script, its style, and the
// glyphs of a code page (the font's, where there is one) as a script.
[[nodiscard]] std::string pagescript();
[[nodiscard]] std::string pagestyle();
[[nodiscard]] std::string glyphscript(const render::Font* font, const codepage::CodePage& page);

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

// What the page's script draws, made by the viewer's own code: the screen
// as it opens, the window's rows from the lowest top row on, and the meter
// row of every view.
struct PageCells {
  std::int32_t low = 0, last = 0, top = 0;  // top rows: the lowest, the last page's, the first
  std::int32_t shown = 0;                   // text rows the window can show, blank ones included
  // The cells, one after another: the opening screen, shown rows of the
  // window from low on, then each distinct run of meter cells.
  std::string cells;
  int meters = 0;                    // the distinct runs of meter cells
  std::vector<int> meterat;          // the meter of each top row from low on
  int meterfrom = 0, metercols = 0;  // the columns in which the meters differ
};

// The cells of a page that opens at row (-1: the first view), and its text
// layer's rows as HTML into layer, in the review's code page: a row a line
// break ended ends in a line feed of class "nl".
[[nodiscard]] PageCells pagecells(const ReviewFile& review, int row, std::string& layer);
// The page's data for its script: the cells and the font (each compressed
// by zlib, in base64), the glyphs, the palette and the screen's measures,
// as one JSON object that may stand inside a <script>; shared: the cells
// alone, the rest being in the site's glyphs file.
[[nodiscard]] std::string pagedata(const PageCells& cells, const render::Font* font,
                                   const codepage::CodePage& page = codepage::standard(),
                                   bool shared = false);

// The page's title: the game's name, then psri.
[[nodiscard]] std::string pagetitle(const ReviewFile& review);

// Bytes in base64, as a page's script reads them back with atob.
[[nodiscard]] std::string base64(const std::uint8_t* bytes, std::size_t count);

}  // namespace psri::tool
