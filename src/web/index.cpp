// SPDX-License-Identifier: MIT
#include "web/index.hpp"

#include <algorithm>
#include <cstdio>

#include "render/formats.hpp"
#include "reviewfile/json.hpp"
#include "reviewfile/text.hpp"
#include "web/scripts.hpp"

namespace psri::tool {

namespace {

using render::escapehtml;

std::string ratingtext(double r) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", r);
  return text;
}

// Check's warnings of a review, as the index shows them: one text.
std::string warningtext(const IndexEntry& e) {
  std::string all;
  for (const std::string& w : e.warnings) all += (all.empty() ? "" : "; ") + w;
  return all;
}

// The row as the page has it.
std::string rowhtml(std::size_t i, const IndexEntry& e, const std::string& page,
                    const std::string& folder, bool warnings, bool thumbnail) {
  const std::string place = "<td data-v=\"" + escapehtml(printable(folder)) + "\">" +
                            escapehtml(printable(folder)) + "</td>";
  std::string row = "<tr data-i=\"" + std::to_string(i) + "\"";
  if (!e.readable) {
    row += " class=\"unreadable\"><td data-v=\"\">can't be read: " + escapehtml(printable(e.why)) +
           "</td>";
    for (int k = 0; k < 1 + kRatings; ++k) row += "<td data-v=\"\"></td>";
    return row + place + "</tr>\n";
  }
  const std::string game = escapehtml(e.game), reviewer = escapehtml(e.reviewer);
  row += "><td data-v=\"" + game + "\"><a href=\"" + page + "\">";
  if (thumbnail) {
    // The first screen, as archivists browse by it: loaded when it scrolls
    // into view, its size known before.
    row += "<img src=\"" + page.substr(0, page.size() - 5) +
           ".png\" width=\"180\" height=\"100\" loading=\"lazy\" alt=\"\">";
  }
  row += (game.empty() ? std::string("(no name)") : game) + "</a>";
  if (warnings && !e.warnings.empty()) {
    const std::string all = warningtext(e);
    row += " <span class=\"warn\" title=\"" + escapehtml(all) +
           "\"><span aria-hidden=\"true\">&#9888;</span><span class=\"sr\">Warning: " +
           escapehtml(all) + "</span></span>";
  }
  row += "</td><td data-v=\"" + reviewer + "\">" + reviewer + "</td>";
  for (const double r : e.rates) {
    row += "<td class=\"n\" data-v=\"" + ratingtext(r) + "\">" + ratingtext(r) + "</td>";
  }
  return row + place + "</tr>\n";
}

// The same row as data, for the index's script to draw where the page
// has not it: [number, page, game, reviewer, six ratings, folder] and the
// warnings where the index shows them, or for a review that can't be read
// [number, null, why, folder]; each text as the row shows it.
std::string rowdata(std::size_t i, const IndexEntry& e, const std::string& page,
                    const std::string& folder, bool warnings) {
  std::string data = "[" + std::to_string(i) + ",";
  if (!e.readable) {
    return data + "null," + jsonstring(printable(e.why)) + "," + jsonstring(printable(folder)) +
           "]";
  }
  data += jsonstring(page) + "," + jsonstring(e.game) + "," + jsonstring(e.reviewer);
  for (const double r : e.rates) data += ",\"" + ratingtext(r) + "\"";
  data += "," + jsonstring(printable(folder));
  if (warnings && !e.warnings.empty()) data += "," + jsonstring(warningtext(e));
  return data + "]";
}

// Where one of the index's pages lies among them all: its number (from 1),
// how many there are, its first row's place among the rows, the rows in
// all, and the files of them as data.
struct IndexPlace {
  std::size_t page = 1, pages = 1, first = 0, rows = 0, files = 0;
};

// The rows of each of the index's files of rows: a few large files, which
// a browser reads on many threads at once, rather than one for each page,
// each of which costs its own loading.
constexpr std::size_t kRowsPerFile = 2000;

// The index's page name: index.html, index-2.html and on.
std::string indexfile(std::size_t page) {
  return page == 1 ? "index.html" : "index-" + std::to_string(page) + ".html";
}

// The links from one of the index's pages to the others, for a browser
// without scripts: the previous, each by its number, the next.
std::string indexpager(const IndexPlace& at) {
  if (at.pages < 2) return "";
  std::string nav = "<nav id=\"pages\" aria-label=\"Pages of the index\"><p>";
  if (at.page > 1) nav += "<a href=\"" + indexfile(at.page - 1) + "\" rel=\"prev\">Previous</a> ";
  for (std::size_t k = 1; k <= at.pages; ++k) {
    nav += k == at.page ? "<a aria-current=\"page\">" + std::to_string(k) + "</a> "
                        : "<a href=\"" + indexfile(k) + "\">" + std::to_string(k) + "</a> ";
  }
  if (at.page < at.pages) nav += "<a href=\"" + indexfile(at.page + 1) + "\" rel=\"next\">Next</a>";
  return nav + "</p></nav>\n";
}

// One of the index's pages, of the rows given.
std::string indexpage(const std::string& rows, const std::string& summary,
                      const SiteOptions& options, bool favicon, const IndexPlace& at) {
  static constexpr const char* kColumns[][2] = {
      {"game", "Game"},       {"reviewer", "Reviewer"},       {"graphics", "Graphics"},
      {"music", "Music"},     {"playability", "Playability"}, {"scrolling", "Scrolling"},
      {"sound", "Sound F/X"}, {"overall", "Overall"},         {"folder", "Folder"},
  };
  // Where the index is in pages, what its script needs to draw the rest:
  // the files of rows, all the rows; and whether rows have their
  // thumbnails.
  std::string table = favicon ? " data-thumbnails=\"\"" : "";
  if (at.pages > 1) {
    table += " data-files=\"" + std::to_string(at.files) + "\" data-rows=\"" +
             std::to_string(at.rows) + "\"";
  }
  std::string heads;
  for (const auto& c : kColumns) {
    heads += std::string("<th scope=\"col\" data-key=\"") + c[0] + "\"><button type=\"button\">" +
             c[1] + "</button></th>";
  }
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         escapehtml(options.title) +
         (at.page > 1 ? ", page " + std::to_string(at.page) + " of " + std::to_string(at.pages)
                      : std::string()) +
         "</title>\n" +
         (favicon ? "<link rel=\"icon\" type=\"image/png\" href=\"favicon.png\">\n" : "") +
         (options.baseurl.empty()
              ? ""
              : "<link rel=\"canonical\" href=\"" + escapehtml(options.baseurl) +
                    indexfile(at.page) + "\">\n") +
         "<style>\n" + std::string(web::kIndexCss) + "</style>\n</head>\n<body>\n<main>\n<h1>" +
         escapehtml(options.title) + "</h1>\n<p id=\"summary\">" + escapehtml(summary) +
         "</p>\n<p><label for=\"search\">Search games, reviewers and texts:</label>\n"
         "<input type=\"search\" id=\"search\"> <span id=\"found\" role=\"status\"></span></p>\n"
         "<div class=\"scroll\"><table id=\"reviews\"" +
         table + ">\n<thead><tr>" + heads + "</tr></thead>\n<tbody>\n" + rows +
         "</tbody>\n</table></div>\n" + indexpager(at) + "</main>\n<script>" +
         std::string(web::kIndexJs) + "</script>\n</body>\n</html>\n";
}

}  // namespace

IndexRow indexrow(std::size_t i, const IndexEntry& e, const std::string& page,
                  const std::string& folder, bool warnings, bool thumbnail) {
  return {rowhtml(i, e, page, folder, warnings, thumbnail), rowdata(i, e, page, folder, warnings),
          i, e.readable ? e.game + " " + e.reviewer : ""};
}

bool isindexname(const std::string& stem) {
  if (stem == "index") return true;
  if (stem.size() < 7 || stem.compare(0, 6, "index-") != 0) return false;
  return std::all_of(stem.begin() + 6, stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void indexfiles(const std::vector<IndexRow>& rows, const std::string& summary, const SiteOptions& o,
                bool thumbnails,
                const std::function<void(const std::string& name, const std::string& bytes)>& put) {
  // In pages of indexrows rows (one, however few), and where there
  // are more than one, every row as data too, kRowsPerFile to a file:
  // rows-2.js holds the second 2,000, a call of the index's psriRows with
  // the file's number and its rows.
  IndexPlace at;
  at.rows = rows.size();
  at.pages = std::max<std::size_t>(1, (rows.size() + o.indexrows - 1) / o.indexrows);
  at.files = at.pages > 1 ? (rows.size() + kRowsPerFile - 1) / kRowsPerFile : 0;
  for (at.page = 1; at.page <= at.pages; ++at.page) {
    at.first = (at.page - 1) * o.indexrows;
    const std::size_t end = std::min(rows.size(), at.first + o.indexrows);
    std::string html;
    for (std::size_t r = at.first; r < end; ++r) html += rows[r].html;
    const std::string name = indexfile(at.page);
    put(name, indexpage(html, summary, o, thumbnails, at));
  }
  for (std::size_t k = 1; k <= at.files; ++k) {
    std::string data = "psriRows(" + std::to_string(k) + ",[\n";
    const std::size_t end = std::min(rows.size(), k * kRowsPerFile);
    for (std::size_t r = (k - 1) * kRowsPerFile; r < end; ++r) {
      data += rows[r].data + (r + 1 < end ? ",\n" : "");
    }
    const std::string file = "rows-" + std::to_string(k) + ".js";
    put(file, data + "]);\n");
  }
  // What a search needs before any of those: every row's names, in the
  // rows' order, so that it finds its rows and loads only the files of
  // those it shows. A call of psriNames with the rows to a file of them,
  // where the rows' numbers are not each the one before's and one (from 0):
  // the row's place and its number, and the names, a line each, "" for a
  // review that can't be read; a browser reads one string of them far
  // sooner than a list. psriNames(2000, [2,5], "Alpha Critic\nBeta Critic\n")
  // is of rows 0, 1 and 5.
  if (at.files > 0) {
    std::string jumps, names;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].i != (r == 0 ? 0 : rows[r - 1].i + 1)) {
        jumps += (jumps.empty() ? "" : ",") + std::to_string(r) + "," + std::to_string(rows[r].i);
      }
      // A line of its own each: a line break in a name, which no search
      // could hold, is a blank.
      std::string line = rows[r].names;
      std::replace(line.begin(), line.end(), '\n', ' ');
      names += (r == 0 ? "" : "\n") + line;
    }
    put("names.js", "psriNames(" + std::to_string(kRowsPerFile) + ", [" + jumps + "], " +
                        jsonstring(names) + ");\n");
  }
}

}  // namespace psri::tool
