// SPDX-License-Identifier: MIT
#include "tool/web.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/cp437.hpp"
#include "platform/palette.hpp"
#include "platform/utf8.hpp"
#include "render/formats.hpp"
#include "screen/panels.hpp"
#include "screen/template.hpp"
#include "tool/render.hpp"
#include "tool/reviewfiles.hpp"
#include "tool/text.hpp"

namespace psri::tool {

namespace {

using nlohmann::json;

// The page's script. It holds no layout and no meter arithmetic: it draws
// the cells the page carries (the opening screen, every text row's window
// cells, the meter row of every view) with the font's glyphs in the CGA
// colours, as the PNG shows them, and moves the top row as the viewer's keys
// move the view, clamped first to the top, then to the last page, as the
// key loop clamps it. A key that leaves the view where it is does nothing.
// The review's text is in the page as text, all of it, in a transparent
// layer over the window: found, selected and copied as text, and read by a
// screen reader in reading order. When the browser's find scrolls that
// layer to a match, the view follows to the first view that shows it.
constexpr const char* kScript = R"js(
(function () {
  var d = JSON.parse(document.getElementById("screens").textContent);
  var fit = document.getElementById("fit"), screen = document.getElementById("screen");
  var canvas = document.getElementById("cells"), win = document.getElementById("window");
  var g = canvas.getContext("2d");
  var cw = d.narrow ? 8 : 9, width = 80 * cw;
  function bytes(text) {
    var s = atob(text), a = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) a[i] = s.charCodeAt(i);
    return a;
  }
  var cells = bytes(d.screen), rows = bytes(d.rows), font = d.font ? bytes(d.font) : null;
  var meters = d.meters.map(bytes);
  var rgb = d.palette.map(function (c) { return parseInt(c, 16); });
  var pixel = rgb.map(function (c) {
    return (0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16)) >>> 0;
  });
  var css = rgb.map(function (c) { return "#" + (0x1000000 + c).toString(16).slice(1); });
  var image = font ? g.createImageData(width, 400) : null;
  var px = font ? new Uint32Array(image.data.buffer) : null;
  function cell(x, y, ch, attr) {
    var fg = attr & 15, bg = (attr >> 4) & 7;
    if (!font) {
      g.fillStyle = css[bg];
      g.fillRect(x * cw, y * 16, cw, 16);
      g.fillStyle = css[fg];
      g.fillText(d.glyphs[ch], x * cw, y * 16 + 13);
      return;
    }
    var f = pixel[fg], b = pixel[bg], o = y * 16 * width + x * cw, at = ch * 16;
    var ninth = !d.narrow, line = ch >= 0xC0 && ch <= 0xDF;
    for (var r = 0; r < 16; r++, o += width) {
      var bits = font[at + r];
      px[o] = bits & 128 ? f : b; px[o + 1] = bits & 64 ? f : b;
      px[o + 2] = bits & 32 ? f : b; px[o + 3] = bits & 16 ? f : b;
      px[o + 4] = bits & 8 ? f : b; px[o + 5] = bits & 4 ? f : b;
      px[o + 6] = bits & 2 ? f : b; px[o + 7] = bits & 1 ? f : b;
      if (ninth) px[o + 8] = line && (bits & 1) ? f : b;
    }
  }
  function run(y, source, at, x, count) {
    for (var i = 0; i < count; i++) cell(x + i, y, source[at + 2 * i], source[at + 2 * i + 1]);
  }
  var top = d.top;
  // The window's rows and the meter row of the view at top.
  function drawview() {
    for (var i = 0; i < 19; i++) run(1 + i, rows, (top - d.low + i) * 152, 2, 76);
    run(20, meters[d.meterat[top - d.low]], 0, d.meterfrom, d.metercols);
    if (font) g.putImageData(image, 0, 0, 0, 16, width, 320);
  }
  function drawall() {
    if (!font) g.font = "15px monospace";
    for (var y = 0; y < 25; y++) run(y, cells, y * 160, 0, 80);
    if (font) g.putImageData(image, 0, 0);
    drawview();
    screen.classList.add("drawn");
  }
  // The text layer's rows lie over the window's: the layer is scrolled to
  // the view, and its letters spaced to the cells' width.
  var layer = win.firstElementChild;
  g.font = getComputedStyle(layer).font;
  layer.style.letterSpacing = (cw - g.measureText("MMMMMMMMMM").width / 10) + "px";
  function place() {
    win.scrollTop = (top - d.low) * 16;
  }
  function clamp(t) {
    if (t > d.last) t = d.last;
    if (t < d.low) t = d.low;
    if (t < 0 && d.last >= 0) t = 0;
    return t;
  }
  function go(t) {
    t = clamp(t);
    if (t === top) return;
    top = t;
    drawview();
    place();
    history.replaceState(null, "", "#row=" + top);
  }
  win.addEventListener("scroll", function () {
    if (win.scrollTop === (top - d.low) * 16) return;  // where the view put it
    // Scrolled by the browser to a match, which it puts in the middle:
    // the first view from here that shows that row.
    var row = Math.round(win.scrollTop / 16) + d.low + 9;
    go(row > top + 18 ? row - 18 : row < top ? row : top);
    place();
  });
  // A selection that reaches a row outside the view (the browser's find
  // selects what it found) brings the view to it, as a scroll would.
  var rowdivs = layer.children;
  document.addEventListener("selectionchange", function () {
    var n = getSelection().focusNode;
    while (n && n.parentNode !== layer) n = n.parentNode;
    if (!n) return;
    var row = Array.prototype.indexOf.call(rowdivs, n) + d.low;
    if (row > top + 18) go(row - 18);
    else if (row < top) go(row);
  });
  function fromaddress() {
    var m = /^#row=(-?\d+)$/.exec(location.hash);
    if (m) go(parseInt(m[1], 10));
  }
  var moves = {
    ArrowDown: function () { return top + 1; }, P: function () { return top + 1; },
    ArrowUp: function () { return top - 1; }, H: function () { return top - 1; },
    PageDown: function () { return d.last; }, Q: function () { return d.last; },
    End: function () { return d.last; },
    PageUp: function () { return 0; }, I: function () { return 0; },
    Home: function () { return 0; }
  };
  document.addEventListener("keydown", function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey || !moves.hasOwnProperty(e.key)) return;
    if (e.target.closest && e.target.closest("input, textarea, select")) return;
    e.preventDefault();
    go(moves[e.key]());
  });
  win.addEventListener("wheel", function (e) {
    if (e.deltaY === 0) return;
    e.preventDefault();
    go(top + (e.deltaY > 0 ? 1 : -1));
  }, { passive: false });
  var touchy = null;
  win.addEventListener("touchstart", function (e) { touchy = e.touches[0].clientY; });
  win.addEventListener("touchmove", function (e) {
    if (touchy === null) return;
    var step = 16 * scale, dy = touchy - e.touches[0].clientY;
    while (Math.abs(dy) >= step) {
      go(top + (dy > 0 ? 1 : -1));
      touchy -= dy > 0 ? step : -step;
      dy = touchy - e.touches[0].clientY;
    }
    e.preventDefault();
  }, { passive: false });
  // The screen fits the window, its proportions kept: drawn smaller where
  // the window is smaller, at whole multiples where it is larger.
  var scale = 1;
  function fitwindow() {
    var nav = document.querySelector("nav");
    var w = document.documentElement.clientWidth;
    var h = window.innerHeight - (nav ? nav.offsetHeight : 0);
    scale = Math.min(w / width, h / 400);
    if (scale >= 1) scale = Math.floor(scale);
    screen.style.transform = scale === 1 ? "" : "scale(" + scale + ")";
    // Whole pixels drawn larger stay sharp; smaller, they are smoothed.
    canvas.style.imageRendering = scale > 1 ? "pixelated" : "auto";
    fit.style.width = width * scale + "px";
    fit.style.height = 400 * scale + "px";
  }
  window.addEventListener("resize", fitwindow);
  window.addEventListener("hashchange", fromaddress);
  fitwindow();
  drawall();
  place();
  fromaddress();
})();
)js";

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

// What every page's data holds alike: the palette, and the glyph of each
// byte for a browser that draws without the font.
const std::string& constantdata() {
  static const std::string data = [] {
    json palette = json::array();
    for (const auto& c : palette::kCga) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", c.r, c.g, c.b);
      palette.push_back(hex);
    }
    std::string glyphs;
    for (int b = 0; b < 256; ++b) {
      char u[4];
      glyphs.append(u, utf8::encode(cp437::display(static_cast<std::uint8_t>(b)), u));
    }
    return "\"glyphs\":" + scriptjson(json(glyphs)) + ",\"palette\":" + scriptjson(palette);
  }();
  return data;
}

// The font's glyphs in base64, made once for a run's font ("" for none).
std::string fontdata(const render::Font* font) {
  if (!font) return "";
  thread_local render::Font last;
  thread_local std::string encoded;
  if (encoded.empty() || std::memcmp(&last.glyphs, &font->glyphs, sizeof last.glyphs) != 0) {
    last.glyphs = font->glyphs;
    std::string bytes;
    for (const auto& glyph : font->glyphs) bytes.append(glyph.begin(), glyph.end());
    encoded = base64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  return encoded;
}

// A text row as the page's text: its glyphs, without the blanks at its end.
std::string rowtext(const std::uint8_t* cells) {
  int end = kRowCells;
  while (end > 0 && (cells[2 * (end - 1)] == ' ' || cells[2 * (end - 1)] == 0 ||
                     cells[2 * (end - 1)] == 0xFF)) {
    --end;
  }
  std::string text;
  for (int x = 0; x < end; ++x) {
    char u[4];
    const std::uint8_t ch = cells[2 * x];
    text += ch == '&'   ? "&amp;"
            : ch == '<' ? "&lt;"
            : ch == '>' ? "&gt;"
                        : std::string(u, utf8::encode(cp437::display(ch), u));
  }
  return text;
}

// The ratings in the header's order, as the screen names them.
constexpr const char* kRatingNames[kRatings] = {"Graphics",  "Music",     "Playability",
                                                "Scrolling", "Sound F/X", "Overall"};

constexpr const char* kStyle =
    "body { margin: 0; background: #000000; color: #AAAAAA; font: 15px/1.5 monospace; }\n"
    "nav { padding: 4px 8px; } nav a { color: #55FFFF; margin-right: 1.5em; }\n"
    ".sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0);\n"
    "  white-space: nowrap; }\n"
    ".fit { position: relative; overflow: hidden; width: 720px; height: 400px; }\n"
    ".screen { position: absolute; left: 0; top: 0; width: 720px; height: 400px;\n"
    "  transform-origin: 0 0; }\n"
    ".screen canvas { position: absolute; left: 0; top: 0; }\n"
    ".window { position: absolute; left: 18px; top: 16px; width: 684px; height: 304px;\n"
    "  overflow: hidden; overscroll-behavior: contain; }\n"
    ".narrow .window { left: 16px; width: 608px; }\n"
    ".window div { height: 16px; white-space: pre; font: 15px/16px monospace; }\n"
    ".drawn .window div { color: transparent; }\n"
    ".window div::selection { background: rgba(85, 255, 255, 0.35); }\n";

}  // namespace

std::string pagetitle(const Review& review) {
  const std::string game = gametitle(review);
  return (game.empty() ? "" : game + " - ") + "psri";
}

std::string scrollpage(const Review& review, const PageOptions& options) {
  // A copy of the review of its own: the loaded one stays as loaded.
  auto r = std::make_unique<psri::Review>(review.loaded);
  auto s = std::make_unique<View>();
  drawscreen(*r, *s);
  // Top rows in the viewer's own units: the last page's offset in rows.
  const std::int32_t last = lastpage(r->revlength) / kRowBytes;
  const std::int32_t low = std::min<std::int32_t>(0, last);
  const std::int32_t high = std::max<std::int32_t>(0, last);
  const std::int32_t textrows = r->revlength / kRowCells;
  // The window shows rows top to top + 18; rows before formdat are the
  // blank cells in front of it.
  const std::int32_t shown = high - low + kWindowRows;
  const std::uint8_t* first = r->form.formdat() + low * kRowBytes;
  std::string layer;
  for (std::int32_t row = low; row < low + shown; ++row) {
    layer += "<div>";
    if (row >= 0 && row < textrows) layer += rowtext(r->form.formdat() + row * kRowBytes);
    layer += "</div>";
  }
  // The meter row of every view: the columns in which any two differ, each
  // distinct run of them once.
  std::vector<std::array<std::uint8_t, kColumns * 2>> meterrows;
  for (std::int32_t top = low; top <= high; ++top) {
    s->outoffset = top * kRowBytes;
    drawview(*r, *s);
    auto& m = meterrows.emplace_back();
    std::memcpy(m.data(), s->con.cells.data() + (kMeterRow - 1) * kColumns * 2, m.size());
  }
  int from = kColumns, to = -1;
  for (const auto& m : meterrows) {
    for (int x = 0; x < kColumns; ++x) {
      if (m[static_cast<std::size_t>(2 * x)] != meterrows[0][static_cast<std::size_t>(2 * x)] ||
          m[static_cast<std::size_t>(2 * x + 1)] !=
              meterrows[0][static_cast<std::size_t>(2 * x + 1)]) {
        from = std::min(from, x);
        to = std::max(to, x);
      }
    }
  }
  if (to < from) from = to = 0;
  std::string meters, meterat;
  std::map<std::string, int> distinct;
  for (const auto& m : meterrows) {
    const std::string run =
        base64(m.data() + 2 * from, static_cast<std::size_t>(2 * (to - from + 1)));
    const auto [it, added] = distinct.emplace(run, static_cast<int>(distinct.size()));
    if (added) meters += (meters.empty() ? "\"" : ",\"") + run + "\"";
    meterat += (meterat.empty() ? "" : ",") + std::to_string(it->second);
  }
  // The screen as it opens: the first view, or the row asked for.
  s->outoffset = options.row < 0 ? 0 : clampview(options.row * kRowBytes, r->revlength);
  drawview(*r, *s);
  const std::int32_t top = s->outoffset / kRowBytes;

  // The data, by hand: base64 and numbers need no escaping.
  std::string data =
      "{\"font\":\"" + fontdata(options.font) + "\"," + constantdata() +
      ",\"last\":" + std::to_string(last) + ",\"low\":" + std::to_string(low) + ",\"meterat\":[" +
      meterat + "],\"metercols\":" + std::to_string(to - from + 1) +
      ",\"meterfrom\":" + std::to_string(from) + ",\"meters\":[" + meters +
      "],\"narrow\":false,\"rows\":\"" +
      base64(first, static_cast<std::size_t>(shown) * kRowBytes) + "\",\"screen\":\"" +
      base64(s->con.cells.data(), s->con.cells.size()) + "\",\"top\":" + std::to_string(top) + "}";

  const ReviewHeader& h = review.loaded.header;
  const std::string game = displayedname(h.gamename.data());
  const std::string reviewer = displayedname(h.authorname.data());
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      render::escapedtext(pagetitle(review)) + "</title>\n<style>\n" + kStyle +
      "</style>\n</head>\n<body>\n";
  if (options.links) {
    const PageLinks& l = *options.links;
    const auto link = [](const std::string& href, const std::string& rel, const std::string& text) {
      return "<a href=\"" + render::escapedtext(href) + "\"" +
             (rel.empty() ? "" : " rel=\"" + rel + "\"") + ">" + render::escapedtext(text) + "</a>";
    };
    page += "<nav aria-label=\"Reviews\">" + link(l.index, "", "Index");
    if (!l.previous.empty()) page += link(l.previous, "prev", "Previous: " + l.previoustitle);
    if (!l.next.empty()) page += link(l.next, "next", "Next: " + l.nexttitle);
    if (!l.download.empty()) {
      page += "<a href=\"" + render::escapedtext(l.download) + "\" download=\"" +
              render::escapedtext(l.downloadname) + "\">Download the review file</a>";
    }
    page += "</nav>\n";
  }
  page += "<main>\n<h1 class=\"sr\">" +
          render::escapedtext((game.empty() ? std::string("A game") : game) +
                              (reviewer.empty() ? "" : ", reviewed by " + reviewer)) +
          "</h1>\n<ul class=\"sr\" aria-label=\"Ratings, out of 10\">";
  for (int i = 0; i < kRatings; ++i) {
    char rating[32];
    std::snprintf(rating, sizeof rating, "%g", h.rates[static_cast<std::size_t>(i)]);
    page += std::string("<li>") + kRatingNames[i] + ": " + rating + "</li>";
  }
  page +=
      "</ul>\n<div class=\"fit\" id=\"fit\"><div class=\"screen\" id=\"screen\">"
      "<canvas id=\"cells\" width=\"720\" height=\"400\" role=\"img\" aria-label=\"" +
      render::escapedtext("The review screen of " + (game.empty() ? "a game" : game) +
                          "; arrow and page keys scroll it") +
      "\"></canvas><div class=\"window\" id=\"window\"><div class=\"rows\">" + layer +
      "</div></div></div></div>\n</main>\n<script type=\"application/json\" id=\"screens\">" +
      data + "</script>\n<script>" + kScript + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace psri::tool
