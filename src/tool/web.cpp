// SPDX-License-Identifier: MIT
#include "tool/web.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/cp437.hpp"
#include "render/formats.hpp"
#include "screen/panels.hpp"
#include "screen/template.hpp"
#include "tool/render.hpp"
#include "tool/reviewfiles.hpp"
#include "tool/text.hpp"

namespace psri::tool {

namespace {

using nlohmann::json;

// The page's script. It holds no layout and no meter arithmetic: it shows
// the text rows top to top + 18 and the meter row made for top, and moves
// top as the viewer's keys move the view, clamped first to the top, then
// to the last page, as the key loop clamps it.
constexpr const char* kScript = R"(
(function () {
  var d = JSON.parse(document.getElementById("screens").textContent);
  var rows = [], meter = document.getElementById("meter");
  for (var i = 0; i < 19; i++) rows.push(document.getElementById("w" + i));
  var top = 0;
  function show() {
    for (var i = 0; i < 19; i++) rows[i].innerHTML = d.rows[top + i - d.rowbase];
    meter.innerHTML = d.meters[top - d.meterbase];
  }
  function clamp(t) {
    if (t < 0) t = 0;
    if (t > d.last) t = d.last;
    return t;
  }
  function go(t) {
    top = clamp(t);
    show();
    history.replaceState(null, "", "#row=" + top);
  }
  function fromaddress() {
    var m = /^#row=(-?\d+)$/.exec(location.hash);
    if (m) { top = clamp(parseInt(m[1], 10)); show(); }
  }
  var moves = {
    ArrowDown: function () { return top + 1; }, P: function () { return top + 1; },
    ArrowUp: function () { return top - 1; }, H: function () { return top - 1; },
    PageDown: function () { return d.last; }, Q: function () { return d.last; },
    PageUp: function () { return 0; }, I: function () { return 0; }
  };
  document.addEventListener("keydown", function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey || !moves.hasOwnProperty(e.key)) return;
    e.preventDefault();
    go(moves[e.key]());
  });
  document.addEventListener("wheel", function (e) {
    if (e.deltaY === 0) return;
    e.preventDefault();
    go(top + (e.deltaY > 0 ? 1 : -1));
  }, { passive: false });
  var touchy = null;
  document.addEventListener("touchstart", function (e) { touchy = e.touches[0].clientY; });
  document.addEventListener("touchmove", function (e) {
    if (touchy === null) return;
    var dy = touchy - e.touches[0].clientY;
    while (Math.abs(dy) >= 16) {
      go(top + (dy > 0 ? 1 : -1));
      touchy -= dy > 0 ? 16 : -16;
      dy = touchy - e.touches[0].clientY;
    }
    e.preventDefault();
  }, { passive: false });
  window.addEventListener("hashchange", fromaddress);
  fromaddress();
})();
)";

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

std::string cellsrow(const Console& con, int y, int first, int last) {
  return render::htmlrun(con.cells.data() + ((y - 1) * kColumns + first - 1) * 2, last - first + 1);
}

}  // namespace

std::string pagetitle(const Review& review) {
  const std::string game = gametitle(review);
  return (game.empty() ? "" : game + " - ") + "psri";
}

std::string scrollpage(const Review& review, int row) {
  // A copy of the review of its own: the loaded one stays as loaded.
  auto r = std::make_unique<psri::Review>(review.loaded);
  auto s = std::make_unique<View>();
  drawscreen(*r, *s);
  // Top rows in the viewer's own units: the last page's offset in rows.
  const std::int32_t last = lastpage(r->revlength) / kRowBytes;
  const std::int32_t low = std::min<std::int32_t>(0, last);
  const std::int32_t high = std::max<std::int32_t>(0, last);
  json rows = json::array();
  // The window shows rows top to top + 18; rows before formdat are the
  // blank cells in front of it.
  for (std::int32_t row = low; row <= high + kWindowRows - 1; ++row) {
    rows.push_back(render::htmlrun(r->form.formdat() + row * kRowBytes, kRowCells));
  }
  json meters = json::array();
  for (std::int32_t top = low; top <= high; ++top) {
    s->outoffset = top * kRowBytes;
    drawview(*r, *s);
    meters.push_back(cellsrow(s->con, kMeterRow, 1, kColumns));
  }
  // The screen as it opens: the first view, or the row asked for.
  s->outoffset = row < 0 ? 0 : clampview(row * kRowBytes, r->revlength);
  drawview(*r, *s);

  const std::string game = gametitle(review);
  std::string page = render::htmlhead(pagetitle(review)) + "<body>\n";
  page += "<pre class=\"screen\" role=\"document\" aria-label=\"" +
          render::escapedtext("The review screen of " + (game.empty() ? "a game" : game) +
                              "; arrow and page keys scroll it") +
          "\">";
  for (int y = 1; y <= kRows; ++y) {
    if (y >= kWindowTop && y <= kWindowBottom) {
      page += cellsrow(s->con, y, 1, kWindowLeft - 1) + "<span class=\"part\" id=\"w" +
              std::to_string(y - kWindowTop) + "\">" +
              cellsrow(s->con, y, kWindowLeft, kWindowRight) + "</span>" +
              cellsrow(s->con, y, kWindowRight + 1, kColumns);
    } else if (y == kMeterRow) {
      page += "<span class=\"part\" id=\"meter\">" + cellsrow(s->con, y, 1, kColumns) + "</span>";
    } else {
      page += cellsrow(s->con, y, 1, kColumns);
    }
    page += "\n";
  }
  page += "</pre>\n<script type=\"application/json\" id=\"screens\">" +
          scriptjson({{"rows", rows},
                      {"rowbase", low},
                      {"meters", meters},
                      {"meterbase", low},
                      {"last", last}}) +
          "</script>\n<script>" + kScript + "</script>\n</body>\n</html>\n";
  return page;
}

namespace {

// A name for a review's page, from its folder's path below the site's root:
// letters, digits, '.', '_' and '-' only, numbered so no two are alike.
std::string pagename(std::size_t index, const std::string& relative) {
  std::string name;
  for (const char c : relative) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    name += keep ? c : '_';
  }
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  if (name.size() > 80) name.resize(80);
  char number[16];
  std::snprintf(number, sizeof number, "%04zu", index + 1);
  return std::string(number) + (name.empty() ? "" : "-" + name) + ".html";
}

std::string ratingtext(double r) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", r);
  return text;
}

constexpr const char* kIndexScript = R"(
(function () {
  var table = document.getElementById("reviews");
  var heads = table.tHead.rows[0].cells;
  for (var c = 0; c < heads.length; c++) (function (c) {
    var down = false;
    heads[c].addEventListener("click", function () {
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      down = !down;
      rows.sort(function (a, b) {
        var x = a.cells[c].getAttribute("data-v"), y = b.cells[c].getAttribute("data-v");
        var nx = parseFloat(x), ny = parseFloat(y);
        var r = (!isNaN(nx) && !isNaN(ny)) ? nx - ny : x.localeCompare(y);
        return down ? r : -r;
      });
      rows.forEach(function (r) { body.appendChild(r); });
      for (var h = 0; h < heads.length; h++) heads[h].removeAttribute("aria-sort");
      heads[c].setAttribute("aria-sort", down ? "ascending" : "descending");
    });
  })(c);
})();
)";

}  // namespace

bool writesite(const std::string& dir, const std::string& out, SiteReport& report) {
  namespace fs = std::filesystem;
  std::string why;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(dir).c_str(),
                 fs::exists(dir, ec) ? std::strerror(ENOTDIR) : std::strerror(ENOENT));
    return false;
  }
  const std::vector<std::string> files = reviewfiles(dir, why);
  fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out)) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(out).c_str(),
                 ec ? ec.message().c_str() : std::strerror(ENOTDIR));
    return false;
  }
  std::string rowshtml;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    std::string folder = fs::path(file).parent_path().lexically_relative(dir).generic_string();
    if (folder.empty()) folder = ".";
    Input in;
    std::string cell = "<td data-v=\"" + render::escapedtext(printable(folder)) + "\">" +
                       render::escapedtext(printable(folder)) + "</td>";
    if (!readinput(file, kMaxReviewBytes, false, in, why)) {
      std::fprintf(stderr, "psri-tool: %s: %s\n", printable(file).c_str(), why.c_str());
      ++report.unreadable;
      rowshtml +=
          "<tr class=\"unreadable\"><td data-v=\"\">can't be read: " + render::escapedtext(why) +
          "</td>";
      for (int k = 0; k < 1 + kRatings; ++k) rowshtml += "<td data-v=\"\"></td>";
      rowshtml += cell + "</tr>\n";
      continue;
    }
    const auto review = loadreview(std::move(in.bytes), in.size);
    const std::string name = pagename(i, folder);
    const std::string target = out + "/" + name;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "psri-tool: %s: a symbolic link; not written\n",
                   printable(target).c_str());
      return false;
    }
    if (!writefile(target, scrollpage(*review), why)) {
      std::fprintf(stderr, "psri-tool: %s: %s\n", printable(target).c_str(), why.c_str());
      return false;
    }
    ++report.pages;
    const ReviewHeader& h = review->loaded.header;
    const auto text = [](const std::array<char, kNameBytes + 1>& bytes) {
      return render::escapedtext(displayedname(bytes.data()));
    };
    const std::string game = text(h.gamename), reviewer = text(h.authorname);
    rowshtml += "<tr><td data-v=\"" + game + "\"><a href=\"" + name + "\">" +
                (game.empty() ? std::string("(no name)") : game) + "</a></td><td data-v=\"" +
                reviewer + "\">" + reviewer + "</td>";
    for (const double r : h.rates) {
      rowshtml += "<td class=\"n\" data-v=\"" + ratingtext(r) + "\">" + ratingtext(r) + "</td>";
    }
    rowshtml += cell + "</tr>\n";
  }
  std::string index =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Reviews - psri</title>\n<style>\n"
      "body { background: #000000; color: #AAAAAA; font: 15px \"DejaVu Sans Mono\", monospace; }\n"
      "table { border-collapse: collapse; }\n"
      "th { color: #FFFF55; cursor: pointer; text-align: left; padding: 2px 9px; }\n"
      "td { padding: 2px 9px; } td.n { text-align: right; }\n"
      "a { color: #55FFFF; } tr.unreadable td { color: #FF5555; }\n"
      "</style>\n</head>\n<body>\n<table id=\"reviews\">\n<thead><tr>"
      "<th>Game</th><th>Reviewer</th><th>Graphics</th><th>Music</th><th>Playability</th>"
      "<th>Scrolling</th><th>Sound "
      "F/X</th><th>Overall</th><th>Folder</th></tr></thead>\n<tbody>\n" +
      rowshtml + "</tbody>\n</table>\n<script>" + kIndexScript + "</script>\n</body>\n</html>\n";
  if (!writefile(out + "/index.html", index, why)) {
    std::fprintf(stderr, "psri-tool: %s/index.html: %s\n", printable(out).c_str(), why.c_str());
    return false;
  }
  return true;
}

}  // namespace psri::tool
