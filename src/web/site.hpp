// SPDX-License-Identifier: MIT
// psri-tool site: a page per review below a folder, and an index of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "render/psf.hpp"
#include "reviewfile/reviewfile.hpp"

namespace psri::tool {

// The pages' names for the review folders below the site's root, in
// their order: the folder's path with every byte but letters, digits, '.',
// '_' and '-' replaced by '_', never hidden ("." is review.html). Where two
// folders come to one name (ignoring case), or a name would be the
// index's, each gets eight hex digits of its folder's hash too, so that
// names stay when other reviews come and go. files, where given, are the
// review files' own paths, one for each folder: a folder of two review
// files gives each but its first a name of its own.
[[nodiscard]] std::vector<std::string> pagenames(const std::vector<std::string>& folders,
                                                 const std::vector<std::string>& files = {});

struct SiteReport {
  int pages = 0;
  int unreadable = 0;
  int warned = 0;      // pages of reviews that check warns about
  int skipped = 0;     // parts of the tree not read or left out by rule, each reported
  int notreviews = 0;  // files of the name that plainly are no review files
};

struct SiteOptions {
  unsigned jobs = 0;                     // threads; 0: one for each core
  const render::Fonts* fonts = nullptr;  // the pages' glyphs; none: monospace
  bool followlinks = false;              // follow links that lead out of DIR
  std::string title = "Reviews";         // the site's name: the index's heading, the pages' titles
  // The site's address (https://example.org/reviews/): a sitemap.xml of every
  // page, and each page's canonical address; empty for neither.
  std::string baseurl;
  bool warnings = false;  // check's warnings in the index too, not only on stderr
  // The rows of each of the index's pages: index.html the first, then
  // index-2.html and on, for a browser without scripts; with scripts, the
  // index draws the rest from the rows' files as the reader scrolls.
  std::size_t indexrows = 500;
  std::vector<std::string> excludes;  // globs of paths below DIR left out of the walk
  // The code page of the reviews: given or guessed (--codepage N|auto), and
  // for those whose paths below DIR match a rule's glob, the last such
  // rule's (--codepage GLOB=N); else 437.
  CodePageChoice codepage;
  std::vector<CodePageRule> codepages;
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
