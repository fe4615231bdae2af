// SPDX-License-Identifier: MIT
#include "web/page.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "files/reviewfiles.hpp"
#include "platform/codepages.hpp"
#include "platform/palette.hpp"
#include "platform/utf8.hpp"
#include "render/formats.hpp"
#include "render/screens.hpp"
#include "render/zpack.hpp"
#include "reviewfile/text.hpp"
#include "screen/panels.hpp"
#include "screen/template.hpp"
#include "viewer/session.hpp"
#include "web/scripts.hpp"

namespace psri::tool {

namespace {

using nlohmann::json;

// JSON inside a <script> element: no '<' may close it.
std::string scriptjson(const json& j) {
  std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  for (const char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

// What every page's data holds alike: the palette, the glyph of each byte
// for a browser that draws without the font, and the screen's measures,
// which the script takes from here rather than repeating them. Made once,
// as the members of a JSON object without its braces.
std::string constantdataof(const codepage::CodePage& page) {
  json palette = json::array();
  for (int i = 0; i < static_cast<int>(palette::kCga.size()); ++i) {
    palette.push_back(render::hexcolor(i).substr(1));
  }
  std::string glyphs;
  for (int b = 0; b < 256; ++b) {
    char u[4];
    glyphs.append(u, utf8::encode(codepage::display(page, static_cast<std::uint8_t>(b)), u));
  }
  const json layout = {
      {"columns", kColumns},
      {"rows", kRows},
      {"cellwidth", render::kCellWidth},
      {"cellheight", render::Font::kHeight},
      {"rowcells", kRowCells},
      {"windowrows", kWindowRows},
      {"windowleft", kWindowLeft - 1},  // from 0, as the canvas counts
      {"windowtop", kWindowTop - 1},
      {"meterrow", kMeterRow - 1},
  };
  const std::string all =
      scriptjson(json{{"glyphs", glyphs}, {"palette", palette}, {"layout", layout}});
  return all.substr(1, all.size() - 2);
}

// The same for each code page, all made at once, so that threads share them.
const std::string& constantdata(const codepage::CodePage& page) {
  static const auto kData = [] {
    std::array<std::string, std::tuple_size_v<std::remove_reference_t<decltype(codepage::all())>>>
        data{};
    for (std::size_t p = 0; p < data.size(); ++p) data[p] = constantdataof(codepage::all()[p]);
    return data;
  }();
  return kData[static_cast<std::size_t>(&page - codepage::all().data())];
}

// Bytes compressed by zlib, in base64: the script inflates them with the
// browser's own DecompressionStream("deflate"). The cells of a page are
// runs of few values (the frame, blanks, a colour for each class of
// character), so the largest page's 25 KB of cells come to about 3 KB.
// Level 3, measured on those cells: 0.07 ms for 3,239 bytes, where level
// 6 takes 0.24 ms for 2,928 and level 9 0.66 ms for 2,871.
std::string packed(const std::string& bytes) {
  const std::string stream = render::zlibstream(bytes, 3);
  if (stream.empty()) return "";
  return base64(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
}

// The font's glyphs, packed, made once for a run's font ("" for none).
std::string fontdata(const render::Font* font) {
  if (!font) return "";
  thread_local render::Font last;
  thread_local std::string encoded;
  if (encoded.empty() || std::memcmp(&last.glyphs, &font->glyphs, sizeof last.glyphs) != 0) {
    last.glyphs = font->glyphs;
    std::string bytes;
    for (const auto& glyph : font->glyphs) bytes.append(glyph.begin(), glyph.end());
    encoded = packed(bytes);
  }
  return encoded;
}

// What the page's data holds besides a review's own: the font, the
// glyphs, the palette and the measures, as JSON members without braces;
// a site's pages have it in their glyphs file.
std::string screendata(const render::Font* font, const codepage::CodePage& page) {
  return "\"font\":\"" + fontdata(font) + "\"," + constantdata(page);
}

// The end of a line in the text layer: a line feed only the reading
// layout shows.
constexpr const char* kLineEnd = "<span class=\"nl\">\n</span>";

// A text row as the page's text: its glyphs, a hidden cell as a blank.
// A row that a line break ended (or the text did) goes without the blanks
// at its end, and ends in a line feed that only the reading layout shows;
// a row that wraps on keeps every cell, so that the row after it joins it
// where the reading layout reflows the text's lines.
std::string rowtext(const std::uint8_t* cells, bool ended, const codepage::CodePage& page) {
  if (!ended) return render::htmlglyphs(cells, kRowCells, page);
  int end = kRowCells;
  while (end > 0 && (cells[2 * (end - 1)] == ' ' || cells[2 * (end - 1)] == 0 ||
                     cells[2 * (end - 1)] == 0xFF || invisible(cells[2 * (end - 1) + 1]))) {
    --end;
  }
  return render::htmlglyphs(cells, end, page) + kLineEnd;
}

// The ratings in the header's order, as the screen names them.
constexpr const char* kRatingNames[kRatings] = {"Graphics",  "Music",     "Playability",
                                                "Scrolling", "Sound F/X", "Overall"};

// The colours of the reading text: the 16 foregrounds and 8 backgrounds.
std::string colorclasses() {
  std::string css;
  for (int i = 0; i < static_cast<int>(palette::kCga.size()); ++i) {
    css += ".reading #window .f" + std::to_string(i) + " { color: " + render::hexcolor(i) + "; }\n";
    if (i > 0 && i < 8) {
      css += ".reading #window .b" + std::to_string(i) + " { background: " + render::hexcolor(i) +
             "; }\n";
    }
  }
  return css;
}

// The meter row of every view from low to high: the columns in which any
// two differ, each distinct run of them once.
void meterruns(const psri::Review& r, View& s, PageCells& c, std::int32_t high) {
  std::vector<std::array<std::uint8_t, kColumns * 2>> meterrows;
  for (std::int32_t top = c.low; top <= high; ++top) {
    s.outoffset = top * kRowBytes;
    drawview(r, s);
    auto& m = meterrows.emplace_back();
    std::memcpy(m.data(), s.con.cells.data() + (kMeterRow - 1) * kColumns * 2, m.size());
  }
  int from = kColumns, to = -1;
  for (const auto& m : meterrows) {
    for (std::size_t x = 0; x < kColumns; ++x) {
      if (m[2 * x] != meterrows[0][2 * x] || m[2 * x + 1] != meterrows[0][2 * x + 1]) {
        from = std::min(from, static_cast<int>(x));
        to = std::max(to, static_cast<int>(x));
      }
    }
  }
  if (to < from) from = to = 0;
  c.meterfrom = from;
  c.metercols = to - from + 1;
  std::map<std::string, int> distinct;
  for (const auto& m : meterrows) {
    std::string run(reinterpret_cast<const char*>(m.data()) + 2 * from,
                    static_cast<std::size_t>(2 * c.metercols));
    const auto [it, added] = distinct.emplace(run, static_cast<int>(distinct.size()));
    if (added) {
      c.cells += run;
      ++c.meters;
    }
    c.meterat.push_back(it->second);
  }
}

}  // namespace

std::string base64(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((count + 2) / 3 * 4);
  for (std::size_t i = 0; i < count; i += 3) {
    const std::uint32_t a = bytes[i];
    const std::uint32_t b = i + 1 < count ? bytes[i + 1] : 0;
    const std::uint32_t c = i + 2 < count ? bytes[i + 2] : 0;
    const std::uint32_t v = (a << 16) | (b << 8) | c;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < count ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < count ? kDigits[v & 63] : '=';
  }
  return out;
}

PageCells pagecells(const ReviewFile& review, int row, std::string& layer) {
  const codepage::CodePage& page = *review.codepage;
  const auto& breaks = review.report.stats.breaks;
  // A copy of the review of its own: the loaded one stays as loaded.
  auto r = std::make_unique<psri::Review>(review.loaded);
  auto s = std::make_unique<View>();
  drawscreen(*r, *s);
  PageCells c;
  // Top rows in the viewer's own units: the last page's offset in rows.
  c.last = lastpage(r->revlength) / kRowBytes;
  c.low = std::min<std::int32_t>(0, c.last);
  const std::int32_t high = std::max<std::int32_t>(0, c.last);
  // The window shows rows top to top + 18; rows before formdat are the
  // blank cells in front of it.
  c.shown = high - c.low + kWindowRows;
  const std::int32_t textrows = r->revlength / kRowCells;
  for (std::int32_t at = c.low; at < c.low + c.shown; ++at) {
    layer += "<div>";
    if (at >= 0 && at < textrows) {
      const bool ended = at + 1 == textrows || breaks.test(static_cast<std::size_t>(at));
      layer += rowtext(r->form.formdat() + at * kRowBytes, ended, page);
    } else {
      layer += kLineEnd;  // a blank row in front of the text, or after it
    }
    layer += "</div>";
  }
  // The screen as it opens: the first view, or the row asked for.
  s->outoffset = row < 0 ? 0 : clampview(row * kRowBytes, r->revlength);
  drawview(*r, *s);
  c.top = s->outoffset / kRowBytes;
  c.cells.assign(reinterpret_cast<const char*>(s->con.cells.data()), s->con.cells.size());
  c.cells.append(reinterpret_cast<const char*>(r->form.formdat() + c.low * kRowBytes),
                 static_cast<std::size_t>(c.shown) * kRowBytes);
  meterruns(*r, *s, c, high);
  return c;
}

// The page's data for its script, as JSON inside a <script> element.
//
// Written by hand around the constant part: the strings are base64 and
// the rest numbers, so nothing needs escaping. Through nlohmann::json the
// escaping scan of the base64 (27 KB a page, before the cells were packed)
// took a fifth of a site's time
// (perf over site --jobs 1 of 2,000 full reviews: 12% in dump_escaped, 6%
// in the scan for '<', 0.59-0.94 s of CPU against 1.00-1.46 s); a unit
// test holds this writer to nlohmann's reading of it.
std::string pagedata(const PageCells& c, const render::Font* font, const codepage::CodePage& page,
                     bool shared) {
  const auto number = [](const char* key, long value) {
    return std::string(",\"") + key + "\":" + std::to_string(value);
  };
  std::string meterat = "[";
  for (const int m : c.meterat) meterat += (meterat.size() > 1 ? "," : "") + std::to_string(m);
  meterat += "]";
  return "{\"cells\":\"" + packed(c.cells) + "\"" + (shared ? "" : "," + screendata(font, page)) +
         number("last", c.last) + number("low", c.low) + ",\"meterat\":" + meterat +
         number("metercols", c.metercols) + number("meterfrom", c.meterfrom) +
         number("meters", c.meters) + number("shown", c.shown) + number("top", c.top) + "}";
}

namespace {

// The links of a site's page: the index, the neighbours, the download.
std::string navigation(const PageLinks& l) {
  const auto link = [](const std::string& href, const std::string& rel, const std::string& text) {
    return "<a href=\"" + render::escapehtml(href) + "\"" +
           (rel.empty() ? "" : " rel=\"" + rel + "\"") + ">" + render::escapehtml(text) + "</a>";
  };
  std::string nav = "<nav aria-label=\"Reviews\">" + link(l.index, "", "Index");
  if (!l.previous.empty()) nav += link(l.previous, "prev", "Previous: " + l.previoustitle);
  if (!l.next.empty()) nav += link(l.next, "next", "Next: " + l.nexttitle);
  if (!l.download.empty()) {
    nav += "<a href=\"" + render::escapehtml(l.download) + "\" download=\"" +
           render::escapehtml(l.downloadname) + "\">Download the review file</a>";
  }
  return nav + "</nav>\n";
}

// What a screen reader reads before the text: the game and the reviewer,
// the six ratings as numbers (on a phone, shown under the screen).
std::string heading(const ReviewHeader& h, const codepage::CodePage& page) {
  const std::string game = codepage::displayed(page, std::string_view(h.gamename.data()));
  const std::string reviewer = codepage::displayed(page, std::string_view(h.authorname.data()));
  std::string out = "<h1 class=\"sr\">" +
                    render::escapehtml((game.empty() ? std::string("A game") : game) +
                                       (reviewer.empty() ? "" : ", reviewed by " + reviewer)) +
                    "</h1>\n<div class=\"ratings sr\"><h2>Ratings, out of 10</h2><ul>";
  for (int i = 0; i < kRatings; ++i) {
    char rating[32];
    std::snprintf(rating, sizeof rating, "%g", h.rates[static_cast<std::size_t>(i)]);
    out += std::string("<li>") + kRatingNames[i] + ": " + rating + "</li>";
  }
  return out + "</ul></div>\n";
}

}  // namespace

std::string pagetitle(const ReviewFile& review) {
  const std::string game = gametitle(review);
  return (game.empty() ? "" : game + " - ") + "psri";
}

namespace {

// One line that tells what the review is: the game, the reviewer, the six
// ratings, for a search engine's summary and a link's preview.
std::string description(const ReviewHeader& h, const codepage::CodePage& page) {
  const std::string game = codepage::displayed(page, std::string_view(h.gamename.data()));
  const std::string reviewer = codepage::displayed(page, std::string_view(h.authorname.data()));
  std::string text = (game.empty() ? std::string("A game") : game) +
                     (reviewer.empty() ? "" : ", reviewed by " + reviewer) + ":";
  for (int i = 0; i < kRatings; ++i) {
    char rating[32];
    std::snprintf(rating, sizeof rating, "%g", h.rates[static_cast<std::size_t>(i)]);
    text += std::string(i ? ", " : " ") + kRatingNames[i] + " " + rating;
  }
  return text;
}

// The page's head: its title, what a search engine and a link's preview
// show of it, its icon and its address.
std::string pagehead(const ReviewFile& review, const PageLinks* links) {
  const std::string game = gametitle(review);
  const std::string title = links && !links->sitetitle.empty()
                                ? (game.empty() ? "" : game + " - ") + links->sitetitle
                                : pagetitle(review);
  const std::string about = description(review.loaded.header, *review.codepage);
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      render::escapehtml(title) + "</title>\n<meta name=\"description\" content=\"" +
      render::escapehtml(about) + "\">\n";
  if (links) {
    head += "<meta property=\"og:title\" content=\"" + render::escapehtml(title) + "\">\n" +
            "<meta property=\"og:description\" content=\"" + render::escapehtml(about) + "\">\n";
    if (!links->image.empty()) {
      head += "<meta property=\"og:image\" content=\"" + render::escapehtml(links->image) + "\">\n";
    }
    if (!links->favicon.empty()) {
      head += "<link rel=\"icon\" type=\"image/png\" href=\"" + render::escapehtml(links->favicon) +
              "\">\n";
    }
    if (!links->canonical.empty()) {
      head += "<link rel=\"canonical\" href=\"" + render::escapehtml(links->canonical) + "\">\n";
    }
  }
  if (links && !links->style.empty()) {
    return head + "<link rel=\"stylesheet\" href=\"" + render::escapehtml(links->style) +
           "\">\n</head>\n<body>\n";
  }
  return head + "<style>\n" + pagestyle() + "</style>\n</head>\n<body>\n";
}

}  // namespace

namespace {

// The language of a review's text for a screen reader, where it is not
// the page's English: a lang attribute, from the guess of its code page
// where that reads the text in the code page it is shown in.
std::string textlanguage(const ReviewFile& review) {
  if (review.codepage == &codepage::standard() && !review.guessed) return "";
  const CodePageGuess guess = review.guessed ? review.guess : guessof(review);
  if (guess.page != review.codepage || guess.tag == "en") return "";
  return " lang=\"" + std::string(guess.tag) + "\"";
}

}  // namespace

std::string pagescript() {
  return std::string(web::kPageJs);
}

std::string pagestyle() {
  static const std::string style = std::string(web::kPageCss) + colorclasses();
  return style;
}

// A script, not a data file the page fetches: a page opened from disk
// (file://) may load scripts beside it, but not fetch them.
std::string glyphscript(const render::Font* font, const codepage::CodePage& page) {
  return "window.psriScreen = {" + screendata(font, page) + "};\n";
}

std::string scrollpage(const ReviewFile& review, const PageOptions& options) {
  std::string layer;
  const PageCells cells = pagecells(review, options.row, layer);
  const std::string game = gametitle(review);
  std::string page = pagehead(review, options.links);
  if (options.links) page += navigation(*options.links);
  page += "<main>\n" + heading(review.loaded.header, *review.codepage) +
          "<div class=\"fit\" id=\"fit\"><div class=\"screen\" id=\"screen\">"
          "<canvas id=\"cells\" width=\"720\" height=\"400\" role=\"img\" aria-label=\"" +
          render::escapehtml("The review screen of " + (game.empty() ? "a game" : game) +
                             "; arrow and page keys scroll it") +
          "\"></canvas><div class=\"window\" id=\"window\"><div class=\"rows\"" +
          textlanguage(review) + ">" + layer +
          "</div></div></div></div>\n<p class=\"keys\" aria-hidden=\"true\">"
          "\u2191 \u2193 scroll \u00b7 PgUp top \u00b7 PgDn end</p>\n</main>\n"
          "<script type=\"application/json\" id=\"screens\">";
  const PageLinks* links = options.links;
  const bool shared = links && !links->glyphs.empty();
  page += pagedata(cells, options.font, *review.codepage, shared) + "</script>\n";
  if (shared) page += "<script src=\"" + render::escapehtml(links->glyphs) + "\"></script>\n";
  if (links && !links->script.empty()) {
    page += "<script src=\"" + render::escapehtml(links->script) + "\"></script>\n";
  } else {
    page += "<script>" + pagescript() + "</script>\n";
  }
  return page + "</body>\n</html>\n";
}

}  // namespace psri::tool
