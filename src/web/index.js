// SPDX-License-Identifier: MIT
// The index's script: sorting by a column's button, kept in the address
// (#sort=game, #sort=-overall) so that Back returns to it, and the search,
// which keeps the rows whose game or reviewer holds every word typed, or
// whose text has words that start so (from search.js, which site writes).
(function () {
  var table = document.getElementById("reviews"), body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells, search = document.getElementById("search");
  var status = document.getElementById("found");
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
  function current() {
    var m = /^#sort=(-?[a-z]+)$/.exec(location.hash);
    return m ? m[1] : "";
  }
  for (var h = 0; h < heads.length; h++) (function (head) {
    head.querySelector("button").addEventListener("click", function () {
      var key = head.getAttribute("data-key"), now = current();
      location.hash = "sort=" + (now === key ? "-" + key : key);
    });
  })(heads[h]);
  window.addEventListener("hashchange", function () { sortby(current()); });
  sortby(current());
  var words = window.psriWords || [];
  function filter() {
    var terms = search.value.toLowerCase().split(/\s+/).filter(Boolean), shown = 0;
    Array.prototype.forEach.call(body.rows, function (row) {
      var i = +row.getAttribute("data-i");
      var names = (row.cells[0].getAttribute("data-v") + " " +
                   row.cells[1].getAttribute("data-v")).toLowerCase();
      var text = " " + (words[i] || "");
      var keep = terms.every(function (t) {
        return names.indexOf(t) >= 0 || text.indexOf(" " + t) >= 0;
      });
      row.hidden = !keep;
      if (keep) shown++;
    });
    status.textContent = terms.length ? shown + " of " + body.rows.length + " shown" : "";
  }
  search.addEventListener("input", filter);
  filter();
})();
