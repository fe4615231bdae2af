// SPDX-License-Identifier: MIT
// The index's script: sorting by a column's button, and the search, which
// keeps the rows whose game or reviewer holds every word typed, or whose
// text has words that start so (from the search's files beside the index,
// one for each first letter, which site writes, each loaded the first time
// a word typed starts with its letter). Both are kept in the address
// (#q=dino&sort=-overall), so that Back, a reload or a link returns to them.
(function () {
  var table = document.getElementById("reviews"), body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells, search = document.getElementById("search");
  var status = document.getElementById("found");
  // -- Sorting: the rows in the order of a column's values, numbers as
  // numbers, the index's order between equals.
  function sortby(key) {
    var down = key.charAt(0) === "-", name = down ? key.slice(1) : key, c = -1;
    for (var h = 0; h < heads.length; h++) {
      heads[h].removeAttribute("aria-sort");
      if (heads[h].getAttribute("data-key") === name) c = h;
    }
    if (c < 0) return;
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = a.cells[c].getAttribute("data-v"), y = b.cells[c].getAttribute("data-v");
      var nx = parseFloat(x), ny = parseFloat(y);
      var r = (!isNaN(nx) && !isNaN(ny)) ? nx - ny : x.localeCompare(y);
      if (r === 0) r = a.getAttribute("data-i") - b.getAttribute("data-i");
      return down ? -r : r;
    });
    rows.forEach(function (r) { body.appendChild(r); });
    heads[c].setAttribute("aria-sort", down ? "descending" : "ascending");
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
  // The texts' words by the file of their first letter ("a", "0", "u0434"):
  // each review's, by its number; null while the file loads.
  var found = {};
  window.psriFound = function (letter, list) {
    var words = {};
    // Each with a blank before it, so that a word's start is " " and it.
    for (var k = 0; k + 1 < list.length; k += 2) words[list[k]] = " " + list[k + 1];
    found[letter] = words;
  };
  // The file a word's words are in, as site names them.
  function letterof(word) {
    var c = word.charAt(0);
    if (/[a-z]/.test(c)) return c;
    if (/[0-9]/.test(c)) return "0";
    return "u" + ("000" + word.charCodeAt(0).toString(16)).slice(-4);
  }
  // Loads a letter's file, as a script: a page opened from disk may load
  // scripts beside it, but not fetch them. A letter no word starts with
  // has no file.
  function load(letter) {
    found[letter] = null;
    var script = document.createElement("script");
    script.src = "search-" + letter + ".js";
    script.onload = script.onerror = function () {
      if (!found[letter]) found[letter] = {};
      filter();
    };
    document.body.appendChild(script);
  }
  // Text as the search compares it, as the texts' words were written: in
  // lower case, the letters without their marks, so that "vyber" finds
  // "Výběr". The letters whose plain form is no decomposition are listed.
  var plain = { "ß": "s", "æ": "a", "ð": "d", "ø": "o", "þ": "t", "đ": "d", "ħ": "h",
                "ı": "i", "ĸ": "k", "ŀ": "l", "ł": "l", "ŉ": "n", "ŋ": "n", "œ": "o",
                "ŧ": "t", "ſ": "s" };
  function fold(text) {
    return text.toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "")
      .replace(/[ßæðøþđħıĸŀłŉŋœŧſ]/g, function (c) { return plain[c]; });
  }
  // Each row's game and reviewer as the search compares them, by its
  // number, folded the first time they are looked at.
  var folded = [];
  // The rows shown are changed only once every file the words typed need
  // is there; until then the table is busy.
  function filter() {
    var terms = fold(search.value).split(/\s+/).filter(Boolean), shown = 0, waiting = false;
    terms.forEach(function (t) {
      var letter = letterof(t);
      if (!(letter in found)) load(letter);
      if (!found[letter]) waiting = true;
    });
    if (waiting) {
      table.setAttribute("aria-busy", "true");
      return;
    }
    table.removeAttribute("aria-busy");
    var letters = terms.map(letterof), starts = terms.map(function (t) { return " " + t; });
    Array.prototype.forEach.call(body.rows, function (row) {
      var i = +row.getAttribute("data-i");
      var names = folded[i];
      if (names === undefined) {
        names = folded[i] = fold(row.cells[0].getAttribute("data-v") + " " +
                                 row.cells[1].getAttribute("data-v"));
      }
      var keep = starts.every(function (t, k) {
        return names.indexOf(terms[k]) >= 0 || (found[letters[k]][i] || "").indexOf(t) >= 0;
      });
      // Only a row that changes is touched: the browser restyles what is.
      if (row.hidden !== !keep) row.hidden = !keep;
      if (keep) shown++;
    });
    status.textContent = terms.length ? shown + " of " + body.rows.length + " shown" : "";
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
    filter();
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
    sortby(now.sort);
    filter();
  }
  window.addEventListener("hashchange", restore);
  // A page brought back from the browser's cache, with what the browser
  // kept of the form, shows the address's state again.
  window.addEventListener("pageshow", restore);
  restore();
})();
