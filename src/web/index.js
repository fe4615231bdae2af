// SPDX-License-Identifier: MIT
// The index's script: sorting by a column's button, and the search, which
// keeps the rows whose game or reviewer holds every word typed, or whose
// text has words that start so (from the search's files beside the index,
// one for each first letter, which site writes, each loaded the first time
// a word typed starts with its letter). Both are kept in the address
// (#q=dino&sort=-overall), so that Back, a reload or a link returns to them.
// An index of many reviews comes in pages (index.html, index-2.html, ...)
// with every row as data too (rows-1.js, ...) and the names of them all
// (names.js): the page shows its own rows at once; scrolling on, or a
// search, loads the names, and then the files of only the rows drawn; a
// sort loads every row. Sorting and search cover every row. Only the rows
// in view and some way beyond are drawn: the table holds a few hundred
// whatever the count.
(function () {
  var table = document.getElementById("reviews"), body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells, search = document.getElementById("search");
  var status = document.getElementById("found"), pager = document.getElementById("pages");
  var thumbnails = table.hasAttribute("data-thumbnails");
  // -- The rows. A row's record: its number, its row once drawn, its data
  // where it came as such, its cells' values (the columns' order), its
  // place among all the rows where known, and the names the search looks
  // in, the game's and the reviewer's, as they are (n) and as the search
  // compares them (names), once known.
  function Rec(i, row, v) {
    this.i = i;
    this.row = row;
    this.d = null;
    this.v = v;
    this.p = -1;
    this.n = v ? v[0] + " " + v[1] : null;
    this.names = null;
  }
  function fromrow(tr) {
    return new Rec(+tr.getAttribute("data-i"), tr,
                   Array.prototype.map.call(tr.cells, function (td) { return td.getAttribute("data-v"); }));
  }
  // This page's rows, as the page has them, and every row's record made so
  // far, by number and by place. An index of one page has them all; one in
  // pages names them all once the names are in (named), and has every
  // row's values once each row's file is (complete), as a sort needs.
  var here = Array.prototype.map.call(body.rows, fromrow), byi = [], byp = [];
  here.forEach(function (rec) { byi[rec.i] = rec; });
  var files = +table.getAttribute("data-files") || 0;
  var named = !files, complete = !files, all = files ? null : here;
  var total = +table.getAttribute("data-rows") || here.length;
  // A row's data: [number, page, game, reviewer, six ratings, folder,
  // warnings if shown], or [number, null, why, folder] for a review that
  // can't be read; drawn as site draws the page's own.
  function fill(rec, d) {
    rec.d = d;
    rec.v = d[1] === null ? ["", "", "", "", "", "", "", "", d[3]] : d.slice(2, 11);
    if (rec.n === null) rec.n = rec.v[0] + " " + rec.v[1];
  }
  // The rows' data as their files bring it, by number.
  var rowdata = [];
  // The names of every row, folded, a line each, where each begins, and
  // each row's number by its place where they are not its place.
  var ntext = "", starts = null, ids = null;
  function idof(p) {
    return ids ? ids[p] : p;
  }
  // The record of the row at place p, made when first needed.
  function recat(p) {
    if (byp[p]) return byp[p];
    var i = idof(p), rec = byi[i] || (byi[i] = new Rec(i, null, null));
    rec.p = p;
    if (!rec.row && !rec.d && rowdata[i]) fill(rec, rowdata[i]);
    return (byp[p] = rec);
  }
  // A view's entry: a record, or the place of a row.
  function entry(x) {
    return typeof x === "number" ? recat(x) : x;
  }
  // The row of a record, or null for one whose file could not be loaded.
  function draw(rec) {
    if (rec.row) return rec.row;
    if (!rec.d) return null;
    var d = rec.d, tr = document.createElement("tr");
    var cell = function (value, kind) {
      var td = document.createElement("td");
      if (kind) td.className = kind;
      td.setAttribute("data-v", value);
      tr.appendChild(td);
      return td;
    };
    tr.setAttribute("data-i", d[0]);
    if (d[1] === null) {
      tr.className = "unreadable";
      cell("").textContent = "can't be read: " + d[2];
      for (var k = 0; k < 7; k++) cell("");
      cell(d[3]).textContent = d[3];
      return (rec.row = tr);
    }
    var game = cell(d[2]), link = document.createElement("a");
    link.setAttribute("href", d[1]);
    if (thumbnails) {
      var img = document.createElement("img");
      [["src", d[1].slice(0, -5) + ".png"], ["width", "180"], ["height", "100"],
       ["loading", "lazy"], ["alt", ""]].forEach(function (a) { img.setAttribute(a[0], a[1]); });
      link.appendChild(img);
    }
    link.appendChild(document.createTextNode(d[2] || "(no name)"));
    game.appendChild(link);
    if (d.length > 11) {
      var warn = document.createElement("span"), sign = document.createElement("span");
      var said = document.createElement("span");
      warn.className = "warn";
      warn.setAttribute("title", d[11]);
      sign.setAttribute("aria-hidden", "true");
      sign.textContent = "\u26a0";
      said.className = "sr";
      said.textContent = "Warning: " + d[11];
      warn.appendChild(sign);
      warn.appendChild(said);
      game.appendChild(document.createTextNode(" "));
      game.appendChild(warn);
    }
    cell(d[3]).textContent = d[3];
    for (var r = 4; r < 10; r++) cell(d[r], "n").textContent = d[r];
    cell(d[10]).textContent = d[10];
    return (rec.row = tr);
  }
  // The files beside the index, loaded as scripts (a page opened from disk
  // may load scripts beside it, but not fetch them). A file of rows fills
  // in its rows' records; each is loaded once, and what waits for it runs
  // when it is in, or could not be loaded.
  function loadscript(src, done) {
    var script = document.createElement("script");
    script.src = src;
    script.onload = script.onerror = done;
    document.body.appendChild(script);
  }
  var rowfiles = [];  // by number: what waits for it, or true once loaded
  window.psriRows = function (file, list) {
    list.forEach(function (d) {
      var rec = byi[d[0]];
      rowdata[d[0]] = d;
      if (rec && !rec.row && !rec.d) fill(rec, d);
    });
  };
  function loadrows(want, then) {
    var left = 1;
    var done = function () { if (--left === 0) then(); };
    want.forEach(function (k) {
      if (rowfiles[k] === true) return;
      left++;
      if (rowfiles[k]) return rowfiles[k].push(done);
      rowfiles[k] = [done];
      loadscript("rows-" + k + ".js", function () {
        var waited = rowfiles[k];
        rowfiles[k] = true;
        waited.forEach(function (f) { f(); });
      });
    });
    done();
  }
  var everyfile = [];
  for (var n = 1; n <= files; n++) everyfile.push(n);
  // The names, then runs what waited for them. Where they can't be loaded,
  // every file of rows is, for the same.
  var perfile = 1, naming = null, gotnames = null;
  window.psriNames = function (per, jumps, text) {
    perfile = per;
    gotnames = { jumps: jumps, text: text };
  };
  // The names are folded all at once, as one text: far sooner than each on
  // its own, and the same, as a line break parts them as a blank does. A
  // record is made of a row only when it is drawn, sorted or the page's.
  function takenames(jumps, text) {
    ntext = fold(text);
    var count = 1, at, k = 0;
    for (at = ntext.indexOf("\n"); at >= 0; at = ntext.indexOf("\n", at + 1)) count++;
    starts = new Int32Array(count + 1);
    for (at = ntext.indexOf("\n"); at >= 0; at = ntext.indexOf("\n", at + 1)) starts[++k] = at + 1;
    starts[count] = ntext.length + 1;
    if (jumps.length) {
      ids = new Int32Array(count);
      for (var p = 0, i = -1, j = 0; p < count; p++) {
        i = jumps[j] === p ? jumps[(j += 2) - 1] : i + 1;
        ids[p] = i;
      }
    }
    here.forEach(function (rec) {
      var lo = 0, hi = count - 1;
      while (lo < hi) {
        var mid = (lo + hi) >> 1;
        if (idof(mid) < rec.i) lo = mid + 1; else hi = mid;
      }
      if (idof(lo) === rec.i) byp[rec.p = lo] = rec;
    });
    total = count;
    named = true;
  }
  function loadnames(then) {
    if (named) return then();
    if (naming) return naming.indexOf(then) < 0 && naming.push(then);
    naming = [then];
    var finish = function () {
      naming.splice(0).forEach(function (f) { f(); });
    };
    loadscript("names.js", function () {
      if (gotnames) {
        takenames(gotnames.jumps, gotnames.text);
        gotnames = null;
        return finish();
      }
      loadrows(everyfile, function () {
        var jumps = [], names = [], before = -1;
        for (var i = 0; i < Math.max(rowdata.length, byi.length); i++) {
          var d = rowdata[i], rec = byi[i];
          if (!d && !(rec && rec.row)) continue;
          if (i !== before + 1) jumps.push(names.length, i);
          names.push(d ? (d[1] === null ? "" : d[2] + " " + d[3]) : rec.n);
          before = i;
        }
        takenames(jumps, names.join("\n"));
        finish();
      });
    });
  }
  // Every row's record, in the index's order.
  function everyrow() {
    if (!all) {
      all = [];
      for (var p = 0; p < total; p++) all.push(recat(p));
    }
    return all;
  }
  // Every row with its values, for a sort. A file that can't be loaded
  // leaves its rows out, but this page's own, which are here.
  var completing = null;
  function loadall(then) {
    if (complete) return then();
    if (completing) return completing.indexOf(then) < 0 && completing.push(then);
    completing = [then];
    loadnames(function () {
      loadrows(everyfile, function () {
        all = everyrow().filter(function (rec) { return rec.v; });
        complete = true;
        completing.splice(0).forEach(function (f) { f(); });
      });
    });
  }
  // -- Drawing: the rows of the view in turn, a step at a time, as the
  // reader nears the end of those drawn.
  // The files of the rows of the next step are loaded first, the table
  // busy while any is.
  var view = here, drawn = here.length, step = 60, rowsbusy = 0;
  var end = document.createElement("div");
  table.parentNode.parentNode.insertBefore(end, table.parentNode.nextSibling);
  function more() {
    if (drawn >= view.length) return;
    var to = Math.min(view.length, drawn + step), want = [];
    for (var k = drawn; k < to; k++) {
      var rec = entry(view[k]);
      if (rec.row || rec.d || rec.p < 0) continue;
      var file = Math.floor(rec.p / perfile) + 1;
      if (rowfiles[file] !== true && want.indexOf(file) < 0) want.push(file);
    }
    if (want.length) {
      var waited = view;
      rowsbusy++;
      markbusy();
      return loadrows(want, function () {
        rowsbusy--;
        markbusy();
        if (view === waited) more();
      });
    }
    var rows = document.createDocumentFragment();
    for (; drawn < to; drawn++) {
      var tr = draw(entry(view[drawn]));
      if (tr) rows.appendChild(tr);
    }
    body.appendChild(rows);
    // Still in sight (a tall window): looked at again.
    if (window.IntersectionObserver) { near.unobserve(end); near.observe(end); }
  }
  function show(list) {
    view = list;
    drawn = 0;
    body.textContent = "";
    more();
  }
  var near = window.IntersectionObserver && new window.IntersectionObserver(function (seen) {
    if (!seen[0].isIntersecting) return;
    // The default view on a page of many: the next pages' rows, once in.
    if (!named && drawn >= view.length) return loadnames(update);
    more();
  }, { rootMargin: "1000px 0px" });
  if (near) near.observe(end);
  // -- Sorting: the rows in the order of a column's values, numbers as
  // numbers, the index's order between equals; each order made once.
  var collate = new Intl.Collator().compare, orders = {};
  function sorted(key) {
    var rows = everyrow();
    if (!key) return rows;
    if (orders[key]) return orders[key];
    var down = key.charAt(0) === "-", name = down ? key.slice(1) : key, c = -1;
    for (var h = 0; h < heads.length; h++) if (heads[h].getAttribute("data-key") === name) c = h;
    if (c < 0) return rows;
    return (orders[key] = rows.slice().sort(function (a, b) {
      var x = a.v[c], y = b.v[c];
      var nx = parseFloat(x), ny = parseFloat(y);
      var r = (!isNaN(nx) && !isNaN(ny)) ? nx - ny : collate(x, y);
      if (r === 0) r = a.i - b.i;
      return down ? -r : r;
    }));
  }
  function marksort(key) {
    var down = key.charAt(0) === "-", name = down ? key.slice(1) : key;
    for (var h = 0; h < heads.length; h++) {
      if (heads[h].getAttribute("data-key") === name) {
        heads[h].setAttribute("aria-sort", down ? "descending" : "ascending");
      } else {
        heads[h].removeAttribute("aria-sort");
      }
    }
  }
  // -- The address: the search and the sort read from it and written to it,
  // a column's button a change of it.
  // The address's state: the search's text and the sort's key. A part that
  // can't be read (#q=%) is left out, as if it were not there.
  function decoded(text) {
    try {
      return decodeURIComponent(text);
    } catch (unreadable) {  // eslint-disable-line no-unused-vars
      return null;
    }
  }
  function state() {
    var q = "", sort = "";
    location.hash.replace(/^#/, "").split("&").forEach(function (part) {
      var eq = part.indexOf("=");
      if (eq < 0) return;
      var value = decoded(part.slice(eq + 1).replace(/\+/g, " "));
      if (value === null) return;
      if (part.slice(0, eq) === "q") q = value;
      if (part.slice(0, eq) === "sort" && /^-?[a-z]+$/.test(value)) sort = value;
    });
    return { q: q, sort: sort };
  }
  function address(q, sort) {
    var parts = [];
    if (q) parts.push("q=" + encodeURIComponent(q));
    if (sort) parts.push("sort=" + sort);
    return parts.length ? "#" + parts.join("&") : location.pathname + location.search;
  }
  for (var h = 0; h < heads.length; h++) (function (head) {
    head.querySelector("button").addEventListener("click", function () {
      // A rating's first click puts the best first; a name's, A to Z.
      var key = head.getAttribute("data-key"), now = state();
      var first = /^(graphics|music|playability|scrolling|sound|overall)$/.test(key) ? "-" + key : key;
      var other = first === key ? "-" + key : key;
      location.hash = address(now.q, now.sort === first ? other : first).replace(/^#?/, "#");
    });
  })(heads[h]);
  // -- The search: the rows kept whose names hold, or whose text has words
  // starting with, every word typed.
  // The texts' words by the file of what they start with: of a first
  // letter ("a", "5", "u0434") the reviews with words that start with it;
  // of the first two ("a-p") each word that starts so and its reviews;
  // each list of reviews as how far each number is on from the one before
  // (from -1), or as a set, a bit for each number, in base64. null while
  // the file loads.
  var found = {};
  window.psriFound = function (name, list) { found[name] = list; };
  // Runs f on each review of a list, and gives the highest number and one.
  function eachreview(list, f) {
    var top = 0, k, i;
    if (typeof list === "string") {
      var bits = atob(list);
      for (k = 0; k < bits.length; k++) {
        for (var byte = bits.charCodeAt(k), bit = 0; byte; byte >>= 1, bit++) {
          if (byte & 1) f(top = k * 8 + bit);
        }
      }
    } else {
      for (k = 0, i = -1; k < list.length; k++) f(top = i += list[k]);
    }
    return top + 1;
  }
  // The reviews whose texts have words that start with a word typed, as a
  // set of their numbers; each made once, and kept while the word is typed.
  var sets = {};
  function setof(term, list) {
    var lists = [], top = 0, k;
    if (term.length === 1) {
      lists.push(list);
    } else {
      for (k = 0; k + 1 < list.length; k += 2) {
        if (list[k].lastIndexOf(term, 0) === 0) lists.push(list[k + 1]);
      }
    }
    lists.forEach(function (l) { top = Math.max(top, eachreview(l, function () {})); });
    var set = new Uint8Array(top);
    lists.forEach(function (l) { eachreview(l, function (i) { set[i] = 1; }); });
    return set;
  }
  // A letter as site names its files: itself, or u and its code's four
  // hex digits.
  function letterof(c) {
    return /[a-z0-9]/.test(c) ? c : "u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
  }
  function fileof(word) {
    return letterof(word.charAt(0)) + (word.length > 1 ? "-" + letterof(word.charAt(1)) : "");
  }
  // Loads a file of words. What no word starts with has no file.
  function load(name) {
    found[name] = null;
    loadscript("search-" + name + ".js", function () {
      if (!found[name]) found[name] = [];
      update();
    });
  }
  // Text as the search compares it, as the texts' words were written: in
  // lower case, the letters without their marks, so that "vyber" finds
  // "Výběr". The letters whose plain form is no decomposition are listed.
  var plain = { "ß": "s", "æ": "a", "ð": "d", "ø": "o", "þ": "t", "đ": "d", "ħ": "h",
                "ı": "i", "ĸ": "k", "ŀ": "l", "ł": "l", "ŉ": "n", "ŋ": "n", "œ": "o",
                "ŧ": "t", "ſ": "s" };
  function fold(text) {
    // Most names are ASCII, which lower case alone folds.
    if (/^[\x00-\x7f]*$/.test(text)) return text.toLowerCase();
    return text.toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "")
      .replace(/[ßæðøþđħıĸŀłŉŋœŧſ]/g, function (c) { return plain[c]; });
  }
  // The places from one to another, in order.
  function places(from, to) {
    var list = new Array(Math.max(0, to - from));
    for (var p = from; p < to; p++) list[p - from] = p;
    return list;
  }
  // The places of the rows whose names hold a word typed, as a set, from
  // the names' text, a row at a time.
  var namesets = {};
  function nameset(term) {
    var set = new Uint8Array(total), p = 0;
    for (var at = ntext.indexOf(term); at >= 0; at = ntext.indexOf(term, starts[p + 1])) {
      while (starts[p + 1] <= at) p++;
      set[p] = 1;
    }
    return set;
  }
  // -- The view: the address's sort and what is typed, over every row. What
  // one more letter typed keeps is looked for among what was kept before.
  // Until every file the view needs is in, the table is busy.
  var last = { key: "", q: "", list: null }, viewbusy = false;
  function markbusy() {
    if (viewbusy || rowsbusy) {
      table.setAttribute("aria-busy", "true");
    } else {
      table.removeAttribute("aria-busy");
    }
  }
  function update() {
    var key = state().sort, q = fold(search.value), terms = q.split(/\s+/).filter(Boolean);
    var busy = false;
    if (key && !complete) {
      loadall(update);
      busy = true;
    } else if (terms.length && !named) {
      loadnames(update);
      busy = true;
    }
    var sources = terms.map(fileof);
    sources.forEach(function (name) {
      if (!(name in found)) load(name);
      if (!found[name]) busy = true;
    });
    viewbusy = busy;
    markbusy();
    if (busy) return;
    marksort(key);
    if (pager) pager.hidden = !!(terms.length || key);
    status.textContent = "";
    if (!terms.length && !key) {
      // As the page came, and on from it: rows already drawn stay.
      var rest = files && named ? places(here[0].p, total) : here;
      if (last.key === "" && last.q === "" && view.length && entry(rest[0]) === entry(view[0])) {
        view = rest;
        more();
      } else {
        show(rest);
      }
      last = { key: "", q: "", list: null };
      return;
    }
    // Unsorted, an index in pages looks among the rows' places, and makes
    // no record of a row it doesn't draw.
    var from = last.key === key && last.q && q.indexOf(last.q) === 0 && last.list ? last.list
             : key || !files ? sorted(key) : places(0, total);
    var kept = {}, keptnames = {}, texts = terms.map(function (t, k) {
      return (kept[t] = sets[t] || setof(t, found[sources[k]]));
    });
    var byname = !files ? null : terms.map(function (t) {
      return (keptnames[t] = namesets[t] || nameset(t));
    });
    sets = kept;
    namesets = keptnames;
    var list = !terms.length ? from : from.filter(function (x) {
      var p = typeof x === "number" ? x : x.p, i = typeof x === "number" ? idof(x) : x.i;
      for (var k = 0; k < terms.length; k++) {
        if (texts[k][i] === 1) continue;
        if (byname ? byname[k][p] !== 1 : (x.names || (x.names = fold(x.n))).indexOf(terms[k]) < 0) return false;
      }
      return true;
    });
    if (last.key !== key || last.q !== q) show(list);
    last = { key: key, q: q, list: terms.length ? list : null };
    if (terms.length) status.textContent = list.length + " of " + total + " shown";
  }
  // Each change of the search is the address's, in place: Back leaves the
  // index rather than stepping through what was typed.
  // It is written once the typing settles: WebKit refuses a hundred
  // replacements within ten seconds.
  var settling = 0;
  function writeaddress() {
    window.clearTimeout(settling);
    settling = 0;
    try {
      history.replaceState(null, "", address(search.value.trim(), state().sort));
    } catch (refused) {  // eslint-disable-line no-unused-vars
      settling = window.setTimeout(writeaddress, 1000);
    }
  }
  search.addEventListener("input", function () {
    update();
    window.clearTimeout(settling);
    settling = window.setTimeout(writeaddress, 200);
  });
  window.addEventListener("pagehide", function () {
    if (settling) writeaddress();
  });
  // -- The start, and every return to the page: the address's state shown.
  function restore() {
    var now = state();
    if (search.value.trim() !== now.q) search.value = now.q;
    update();
  }
  window.addEventListener("hashchange", restore);
  // A page brought back from the browser's cache, with what the browser
  // kept of the form, shows the address's state again.
  window.addEventListener("pageshow", restore);
  restore();
})();
