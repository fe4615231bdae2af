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

}  // namespace psri::tool
