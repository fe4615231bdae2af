// SPDX-License-Identifier: MIT
// The site's index: a table of every review, sortable and searchable by its
// script, in pages of rows for a browser without scripts, and every row as
// data for the script to draw the rest.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "review/header.hpp"
#include "web/site.hpp"

namespace psri::tool {

// What the index shows of one review.
struct IndexEntry {
  bool readable = false;
  std::string why;             // why it could not be read
  std::string game, reviewer;  // as the title line shows them, UTF-8
  std::array<double, kRatings> rates{};
  std::vector<std::string> warnings;
};

// A review's row of the index, as the page has it and as data, and its
// entry in the index's names: its number and its game's and reviewer's
// names as the search looks in them.
struct IndexRow {
  std::string html, data;
  std::size_t i = 0;
  std::string names;
};

// The row of review i (its number in the index, as the search's files
// know it), linking its page, in the folder below the site's root;
// check's warnings marked where asked, the thumbnail beside the name where
// the site draws them.
[[nodiscard]] IndexRow indexrow(std::size_t i, const IndexEntry& e, const std::string& page,
                                const std::string& folder, bool warnings, bool thumbnail);

// Whether a page's name (without .html) would be one of the index's own:
// index, or index-2 and on, its further pages.
[[nodiscard]] bool isindexname(const std::string& stem);

// The index's files, each given to put with its name: index.html, and
// where the rows are more than options.indexrows, index-2.html and on, the
// rows' files, rows-1.js and on, and the names of them all, names.js.
// summary is the line of figures under the heading.
void indexfiles(const std::vector<IndexRow>& rows, const std::string& summary,
                const SiteOptions& options, bool thumbnails,
                const std::function<void(const std::string& name, const std::string& bytes)>& put);

}  // namespace psri::tool
