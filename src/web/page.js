// SPDX-License-Identifier: MIT
// The review page's script. It holds no layout and no meter arithmetic: it
// draws the cells the page carries (the opening screen, every text row's
// window cells, the meter row of every view) with the font's glyphs in the
// CGA colours, as the PNG shows them, and moves the top row as the viewer's
// keys move the view, clamped (first to the last page, then to the top) to
// where the key loop's clamp puts it. A key that leaves the view where it is does
// nothing. The screen's measures come in the page's data, from the tool.
// The review's text is in the page as text, all of it, in a transparent
// layer over the window: found, selected and copied as text, and read by a
// screen reader in reading order. When the browser's find scrolls that
// layer to a match, the view follows to the first view that shows it.
// Where the browser is narrower than the screen, the layer leaves the
// screen and shows under it as text, in the review's colours.
(function () {
  // -- The page's data: the screen's measures, the cells and the font, as
  // the tool wrote them.
  var d = JSON.parse(document.getElementById("screens").textContent);
  // A site's pages share the glyphs, the colours and the measures, in a
  // script of their own beside them.
  var shared = window.psriScreen || {};
  Object.keys(shared).forEach(function (k) { if (!(k in d)) d[k] = shared[k]; });
  var fit = document.getElementById("fit"), screen = document.getElementById("screen");
  var canvas = document.getElementById("cells"), win = document.getElementById("window");
  var keys = document.querySelector(".keys");
  var g = canvas.getContext("2d");
  // The screen's measures: cells, rows and the text window's place.
  var L = d.layout, cw = L.cellwidth, cellh = L.cellheight;
  var width = L.columns * cw, height = L.rows * cellh;
  var rowbytes = 2 * L.rowcells, screenbytes = 2 * L.columns;
  var below = L.windowrows - 1;  // rows the window shows under its top row
  var cells = null, rows = null, font = null, meters = [];
  function bytes(text) {
    var s = atob(text), a = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) a[i] = s.charCodeAt(i);
    return a;
  }
  // The cells and the font come compressed (zlib), inflated by the
  // browser's own decoder.
  function inflate(text) {
    if (!text) return Promise.resolve(null);
    var stream = new window.Blob([bytes(text)]).stream().pipeThrough(new window.DecompressionStream("deflate"));
    return new window.Response(stream).arrayBuffer().then(function (b) { return new Uint8Array(b); });
  }
  // -- Drawing: a cell's glyph in its colours into the image, runs of cells,
  // the window's rows and the meter, and a scroll that draws only what came
  // in.
  var rgb = d.palette.map(function (c) { return parseInt(c, 16); });
  var pixel = rgb.map(function (c) {
    return (0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16)) >>> 0;
  });
  var css = rgb.map(function (c) { return "#" + (0x1000000 + c).toString(16).slice(1); });
  var image = null, px = null;
  function cell(x, y, ch, attr) {
    var fg = attr & 15, bg = (attr >> 4) & 7;
    if (!font) {
      g.fillStyle = css[bg];
      g.fillRect(x * cw, y * cellh, cw, cellh);
      g.fillStyle = css[fg];
      g.fillText(d.glyphs[ch], x * cw, y * cellh + 13);
      return;
    }
    // Eight pixels from the glyph's row, and a ninth that repeats the
    // eighth for the line-drawing characters, as the VGA draws them.
    var f = pixel[fg], b = pixel[bg], o = y * cellh * width + x * cw, at = ch * cellh;
    var line = ch >= 0xC0 && ch <= 0xDF;
    for (var r = 0; r < cellh; r++, o += width) {
      var bits = font[at + r];
      px[o] = bits & 128 ? f : b; px[o + 1] = bits & 64 ? f : b;
      px[o + 2] = bits & 32 ? f : b; px[o + 3] = bits & 16 ? f : b;
      px[o + 4] = bits & 8 ? f : b; px[o + 5] = bits & 4 ? f : b;
      px[o + 6] = bits & 2 ? f : b; px[o + 7] = bits & 1 ? f : b;
      px[o + 8] = line && (bits & 1) ? f : b;
    }
  }
  function run(y, source, at, x, count) {
    for (var i = 0; i < count; i++) cell(x + i, y, source[at + 2 * i], source[at + 2 * i + 1]);
  }
  var top = d.top, meter = -1;
  function windowrow(i) {
    run(L.windowtop + i, rows, (top - d.low + i) * rowbytes, L.windowleft, L.rowcells);
  }
  // The window's rows from first on, count of them, and the meter row of
  // the view at top where it changed; then the window and the meter put on
  // the canvas at once.
  function drawrows(first, count) {
    for (var i = first; i < first + count; i++) windowrow(i);
    var m = d.meterat[top - d.low];
    if (m !== meter) {
      meter = m;
      run(L.meterrow, meters[m], 0, d.meterfrom, d.metercols);
    }
    if (font) {
      g.putImageData(image, 0, 0, 0, L.windowtop * cellh, width, (L.meterrow - L.windowtop + 1) * cellh);
    }
  }
  // A move by fewer rows than the window holds: the rows that stay are
  // moved within the image, and only those that came in are drawn. (The
  // canvas is never copied onto itself: a put after a copy waits for the
  // copy to be drawn, which costs more than drawing every row.)
  function scrollby(delta) {
    var n = Math.abs(delta);
    if (n >= L.windowrows || !font) {
      drawrows(0, L.windowrows);
      return;
    }
    var x = L.windowleft * cw, w = L.rowcells * cw, lines = (L.windowrows - n) * cellh;
    var y0 = L.windowtop * cellh, shift = n * cellh * width;
    for (var k = 0; k < lines; k++) {
      var line = delta > 0 ? k : lines - 1 - k;  // away from the rows written over
      var o = (y0 + line) * width + x;
      if (delta > 0) px.copyWithin(o, o + shift, o + shift + w);
      else px.copyWithin(o + shift, o, o + w);
    }
    drawrows(delta > 0 ? L.windowrows - n : 0, n);
  }
  function drawall() {
    if (!font) g.font = "15px monospace";
    for (var y = 0; y < L.rows; y++) run(y, cells, y * screenbytes, 0, L.columns);
    if (font) g.putImageData(image, 0, 0);
    meter = d.meterat[d.top - d.low];
    // Keys pressed before the cells were there have moved the view from
    // where the page opens.
    if (top !== d.top) drawrows(0, L.windowrows);
    screen.classList.add("drawn");
  }
  // -- The view: the top row, clamped as the key loop clamps it, the text
  // layer kept over it, and the browser's own moves (a find, a text
  // fragment, a selection, the address) followed.
  // The text layer's rows lie over the window's: the layer is scrolled to
  // the view, and its letters spaced to the cells' width.
  var layer = win.firstElementChild, reading = false;
  g.font = getComputedStyle(layer).font;
  var spacing = (cw - g.measureText("MMMMMMMMMM").width / 10) + "px";
  layer.style.letterSpacing = spacing;
  function place() {
    if (!reading) win.scrollTop = (top - d.low) * cellh;
  }
  // As the key loop clamps: to the last page, then to the top, which for a
  // text shorter than the window is low, below 0.
  function clamp(t) {
    if (t > d.last) t = d.last;
    if (t < d.low) t = d.low;
    return t;
  }
  // The address follows the view once its moves settle, and as the page
  // is left: WebKit refuses a hundred replacements within ten seconds, and
  // a held key makes thirty a second. A refusal is no fault of the view.
  var addressed = top, settling = 0, keyedearly = false;
  function writeaddress() {
    window.clearTimeout(settling);
    settling = 0;
    if (addressed === top || !rows) return;
    try {
      history.replaceState(null, "", "#row=" + top);
      addressed = top;
    } catch (refused) {  // eslint-disable-line no-unused-vars
      settling = window.setTimeout(writeaddress, 1000);
    }
  }
  function moved() {
    window.clearTimeout(settling);
    settling = window.setTimeout(writeaddress, 200);
  }
  window.addEventListener("pagehide", writeaddress);
  function go(t) {
    t = clamp(t);
    if (t === top) return;
    if (!rows) {
      // Before the cells are there: the view opens where the keys put it.
      top = t;
      keyedearly = true;
      return;
    }
    var delta = t - top;
    top = t;
    scrollby(delta);
    place();
    moved();
  }
  // A scroll the browser made before the cells were there (to a text
  // fragment, as the page opens): the view goes there once they are.
  var early = null;
  win.addEventListener("scroll", function () {
    if (reading || win.scrollTop === (top - d.low) * cellh) return;  // where the view put it
    // Scrolled by the browser, to a match of its find or a text fragment:
    // the view shows exactly the rows the layer now shows.
    var row = Math.round(win.scrollTop / cellh) + d.low;
    if (!rows) {
      early = row;
      return;
    }
    go(row);
    place();
  });
  // A selection that reaches a row outside the view (the browser's find
  // selects what it found) brings the view to it, as a scroll would.
  var rowdivs = layer.children;
  // The layer's row that holds node n, or null.
  function rowof(n) {
    while (n && n.parentNode !== layer) n = n.parentNode;
    return n;
  }
  document.addEventListener("selectionchange", function () {
    var n = rowof(getSelection().focusNode);
    if (!n) return;
    var row = Array.prototype.indexOf.call(rowdivs, n) + d.low;
    if (row > top + below) go(row - below);
    else if (row < top) go(row);
  });
  function fromaddress() {
    var m = /^#row=(-?\d+)$/.exec(location.hash);
    if (!m) return;
    addressed = parseInt(m[1], 10);
    go(addressed);
    // A row the view can't show (#row=-5) is put right: the address holds
    // the row the picture shows.
    if (addressed !== top) writeaddress();
  }
  // -- Keys, the wheel and touch: each a move of the view, as the viewer's
  // keys are.
  var moves = {
    ArrowDown: function () { return top + 1; }, P: function () { return top + 1; },
    ArrowUp: function () { return top - 1; }, H: function () { return top - 1; },
    PageDown: function () { return d.last; }, Q: function () { return d.last; },
    End: function () { return d.last; },
    PageUp: function () { return 0; }, I: function () { return 0; },
    Home: function () { return 0; }
  };
  // Up and Down where the text holds the caret or a selection: the
  // browser's to move it first (caret browsing, as a screen reader reads
  // line by line with it), the picture following the caret's row; where the
  // browser moved nothing, they scroll as everywhere else.
  function caretin() {
    var s = getSelection();
    return s.rangeCount && (s.focusNode === layer || rowof(s.focusNode)) ? [s.focusNode, s.focusOffset] : null;
  }
  document.addEventListener("keydown", function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey || !Object.prototype.hasOwnProperty.call(moves, e.key)) return;
    if (e.target.closest && e.target.closest("input, textarea, select")) return;
    var caret = (e.key === "ArrowDown" || e.key === "ArrowUp") && caretin();
    if (caret) {
      var wanted = moves[e.key];
      window.setTimeout(function () {
        var now = caretin();
        if (!now || (now[0] === caret[0] && now[1] === caret[1])) go(wanted());
      }, 0);
      return;
    }
    e.preventDefault();
    go(moves[e.key]());
  });
  win.addEventListener("wheel", function (e) {
    if (reading || e.deltaY === 0) return;
    e.preventDefault();
    go(top + (e.deltaY > 0 ? 1 : -1));
  }, { passive: false });
  var touchy = null;
  win.addEventListener("touchstart", function (e) { touchy = e.touches[0].clientY; });
  win.addEventListener("touchmove", function (e) {
    if (reading || touchy === null) return;
    var step = cellh * scale, dy = touchy - e.touches[0].clientY;
    while (Math.abs(dy) >= step) {
      go(top + (dy > 0 ? 1 : -1));
      touchy -= dy > 0 ? step : -step;
      dy = touchy - e.touches[0].clientY;
    }
    e.preventDefault();
  }, { passive: false });
  // -- Reading on a phone: the text layer under the picture, in the
  // review's colours.
  // The reading text's colours: each row's runs of one attribute, as the
  // window's cells give them, made once, when the text is first read so.
  var coloured = false;
  function colour() {
    if (coloured || !rows) return;
    coloured = true;
    for (var i = 0; i < rowdivs.length; i++) {
      // A row's glyphs, one a cell, before its line feed (if it has one).
      var div = rowdivs[i], first = div.firstChild, at = i * rowbytes;
      if (!first || first.nodeType !== 3) continue;
      var text = first.nodeValue, runs = document.createDocumentFragment();
      for (var x = 0; x < text.length;) {
        var attr = rows[at + 2 * x + 1], end = x + 1;
        while (end < text.length && rows[at + 2 * end + 1] === attr) end++;
        var span = document.createElement("span");
        span.className = "f" + (attr & 15) + ((attr >> 4) & 7 ? " b" + ((attr >> 4) & 7) : "");
        span.textContent = text.slice(x, end);
        runs.appendChild(span);
        x = end;
      }
      div.replaceChild(runs, first);
    }
  }
  // Narrower than the screen: the text layer leaves the screen for the
  // page, under the picture; wider, it goes back over the window.
  var narrow = window.matchMedia("(max-width: 719.98px)");
  function arrange() {
    reading = narrow.matches || !rows;
    document.body.classList.toggle("reading", reading);
    if (reading) {
      colour();
      layer.style.letterSpacing = "";
      if (win.parentNode !== fit.parentNode) fit.parentNode.insertBefore(win, fit.nextSibling);
    } else {
      layer.style.letterSpacing = spacing;
      if (win.parentNode !== screen) screen.appendChild(win);
    }
    fitwindow();
    place();
  }
  // -- Fitting the window, and the start: the cells drawn once they are
  // inflated.
  // The screen fits the window, its proportions kept: drawn smaller where
  // the window is smaller, at whole multiples where it is larger.
  var scale = 1;
  function fitwindow() {
    var nav = document.querySelector("nav");
    var w = document.documentElement.clientWidth;
    var h = window.innerHeight - (nav ? nav.offsetHeight : 0) - (reading ? 0 : keys.offsetHeight + 12);
    scale = Math.min(w / width, reading ? Infinity : h / height);
    if (scale >= 1) scale = Math.floor(scale);
    screen.style.transform = scale === 1 ? "" : "scale(" + scale + ")";
    // Whole pixels drawn larger stay sharp; smaller, they are smoothed.
    canvas.style.imageRendering = scale > 1 ? "pixelated" : "auto";
    fit.style.width = width * scale + "px";
    fit.style.height = height * scale + "px";
  }
  window.addEventListener("resize", fitwindow);
  window.addEventListener("hashchange", fromaddress);
  if (narrow.addEventListener) narrow.addEventListener("change", arrange);
  fitwindow();
  // On a phone the text is read under the picture from the start, so that
  // the browser's own scroll to a phrase (a text fragment, a find) is made
  // in the layout the reader keeps.
  if (narrow.matches) arrange();
  // A browser that can't inflate the cells shows the text as on a phone.
  if (!window.DecompressionStream) {
    arrange();
    return;
  }
  Promise.all([inflate(d.cells), inflate(d.font)]).then(function (got) {
    // Where the browser has scrolled the layer by now (the page has not
    // placed it yet), its scroll event perhaps not yet sent.
    if (win.scrollTop !== 0) early = Math.round(win.scrollTop / cellh) + d.low;
    var all = got[0], at = L.rows * screenbytes, size = d.shown * rowbytes;
    font = got[1];
    cells = all.subarray(0, at);
    rows = all.subarray(at, at + size);
    for (var m = 0, from = at + size; m < d.meters; m++, from += 2 * d.metercols) {
      meters.push(all.subarray(from, from + 2 * d.metercols));
    }
    if (font) {
      image = g.createImageData(width, height);
      px = new Uint32Array(image.data.buffer);
    }
    drawall();
    arrange();
    if (!keyedearly) fromaddress();
    if (early !== null) go(early);
    place();
    if (addressed !== top) writeaddress();
  });
})();
