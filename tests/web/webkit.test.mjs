// SPDX-License-Identifier: MIT
// The pages in WebKitGTK, Safari's engine, through its WebDriver
// (WebKitWebDriver, W3C WebDriver over selenium-webdriver) on an X server
// of the test's own: the picture against render --png as the keys move it
// and as #row=N opens it, a held key's 150 moves leaving the address where
// the picture is and no error, a caret moved by caret browsing followed by
// the picture, the whole text in the page (found upward and down, a row
// copied across its colours), find and text fragments at the text's top,
// middle and end, the screen's fit, the screen without a font, a
// screenshot at 1:1, a key that moves nothing doing no work, axe-core on
// both kinds of page; at a phone's width the text reflowed, the index's
// search and sort, and reviews in other code pages and their search; at
// the narrowest window a link to a phrase of the text; an index in pages,
// the rest of its rows drawn as site draws them; a key pressed before the
// cells are inflated; a long search; a review's links from the index,
// Back to its sort, and an index's address that can't be read. The site's names and files are the same bytes for every engine,
// and are read in Chromium and Firefox.
// What WebKit's driver can't do: its windows are at least 447 pixels wide
// (so a phone's width is a frame's, 390 pixels, in a page of the test's,
// where the driver's keys don't reach: typing there is the field's input
// events), its wheel actions drop events and it gives no console log (page
// errors are recorded by a listener the test adds).
//   PSRI_TOOL=build/psri-tool PSRI_EXAMPLES=examples node --test webkit.test.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, execSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { Builder, Capabilities, Key } from "selenium-webdriver";

const tool = process.env.PSRI_TOOL;
const examples = process.env.PSRI_EXAMPLES;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "psri-webkit-"));
const children = [];
const axepath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
let driver;

const psri = (...args) => execFileSync(tool, args, { cwd: work, encoding: "utf8" });
const found = (command) => execSync(command, { encoding: "utf8", shell: "/bin/sh" }).trim();

// A port nobody listens on, for the driver.
const freeport = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, "127.0.0.1", () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

async function start() {
  // An X server on a display it chooses itself.
  const xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1600x1000x24"], { stdio: ["ignore", "pipe", "ignore"] });
  children.push(xvfb);
  const display = await new Promise((resolve) => xvfb.stdout.once("data", (d) => resolve(String(d).trim())));
  const port = await freeport();
  const wd = spawn("WebKitWebDriver", ["--port=" + port], { stdio: "ignore", env: { ...process.env, DISPLAY: ":" + display } });
  children.push(wd);
  const browser = found("ls /usr/lib/*/webkit2gtk-4.*/MiniBrowser | head -1");
  const caps = new Capabilities();
  caps.set("browserName", "MiniBrowser");
  caps.set("webkitgtk:browserOptions", { binary: browser, args: ["--automation", "--enable-caret-browsing=true"] });
  for (let i = 0; ; i++) {
    try {
      driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
      break;
    } catch (e) {
      if (i === 50) throw e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  // The window is 38 pixels taller than the page in it.
  await driver.manage().window().setRect({ width: 1280, height: 838 });
}

// The width of the frame pages open in, narrower than WebKit's windows
// can be (a phone's): 0 for the window itself.
let framed = 0, frames = 0;

// Opens a page once its screen is drawn, with its errors recorded: in the
// window, or in a frame of a phone's size in a page of its own, the
// driver's commands going to the frame.
async function open(file, hash = "") {
  if (framed) {
    const harness = path.join(work, `frame-${++frames}.html`);
    fs.writeFileSync(harness, `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>phone</title>
      <style>body { margin: 0; } iframe { border: 0; display: block; }</style></head>
      <body><iframe title="page" width="${framed}" height="844" src="${file}${hash}"></iframe></body></html>`);
    await driver.switchTo().defaultContent();
    await driver.get("file://" + harness);
    await driver.switchTo().frame(await driver.findElement({ css: "iframe" }));
  } else {
    await driver.get("file://" + path.join(work, file) + hash);
  }
  await driver.wait(() => driver.executeScript(
    "return !!document.querySelector('#screen.drawn') || !!document.getElementById('reviews')"), 5000);
  await driver.executeScript(`window.errors = [];
    window.addEventListener("error", (e) => window.errors.push(e.message));`);
}

// Types text into the field css names, as a reader does; in a frame,
// where the driver's keys don't go, a letter at a time as the field's
// input.
async function type(css, text) {
  await driver.executeScript("document.querySelector(arguments[0]).focus()", css);
  if (!framed) return driver.actions().sendKeys(text).perform();
  for (const c of text) {
    await driver.executeScript(`const f = document.querySelector(arguments[0]);
      f.value += arguments[1];
      f.dispatchEvent(new InputEvent("input", { data: arguments[1], inputType: "insertText" }))`, css, c);
  }
}

// Presses a key, or holds it for times presses: one sequence of actions, so
// the presses come as fast as the engine takes them, and the driver has
// one request to answer, not one per press.
async function press(key, times = 1) {
  await driver.actions().sendKeys(key.repeat(times)).perform();
}

// The row the address holds once the moves have settled.
async function hashrow() {
  await driver.sleep(300);
  const hash = await driver.executeScript("return location.hash");
  return Number(/#row=(-?\d+)/.exec(hash)?.[1] ?? "0");
}

// The window at a width (its page 38 pixels less tall), or below the
// narrowest window pages in a frame of that width, for the length of work;
// then back at the desktop's.
async function at(width, work) {
  if (width < 447) {
    framed = width;
  } else {
    await driver.manage().window().setRect({ width, height: 838 });
  }
  try {
    await work();
  } finally {
    framed = 0;
    await driver.switchTo().defaultContent();
    await driver.manage().window().setRect({ width: 1280, height: 838 });
  }
}

// The share of the canvas's pixels that equal render --png's of the view at row.
async function pngmatch(file, row) {
  const png = path.join(work, "view" + row + ".png");
  psri("render", file, "--png", png, "--row", String(row));
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const img = new Image();
    img.onload = () => {
      const c = document.createElement("canvas");
      c.width = img.width; c.height = img.height;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      const a = g.getImageData(0, 0, c.width, c.height).data;
      const canvas = document.getElementById("cells");
      const b = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      if (a.length !== b.length) return done(0);
      let same = 0;
      for (let i = 0; i < a.length; i += 4) if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) same++;
      done(same / (a.length / 4));
    };
    img.src = "data:image/png;base64," + arguments[0];`, fs.readFileSync(png).toString("base64"));
}

before(async () => {
  fs.copyFileSync(path.join(examples, "REVIEW.DAT"), path.join(work, "REVIEW.DAT"));
  psri("render", "REVIEW.DAT", "--html", "page.html");
  // A text that fills the window many times over, one row with a word of
  // its own; and a shelf of four reviews for a site.
  const sample = fs.readFileSync(path.join(examples, "sample-review.txt"), "latin1");
  const split = sample.indexOf("\n\n") + 2;
  let lines = [];
  while (lines.length < 105) lines = lines.concat(sample.slice(split).trimEnd().split("\n"));
  lines[2] = "Only this row has the word Markalpha in it.";
  lines[60] = "Only this row has the word Zanzibarquill in it.";
  lines[104] = "Only this row has the word Markomega in it.";
  fs.writeFileSync(path.join(work, "full.txt"), sample.slice(0, split) + lines.slice(0, 105).join("\n") + "\n", "latin1");
  psri("pack", "full.txt", "-o", "FULL.DAT");
  psri("render", "FULL.DAT", "--html", "full.html");
  const review = (rating, game) =>
    Buffer.from(`0${rating}7.50910 6${rating}.51507140310Critic\x13${game}\x13text about ${game} lanterns\r\n`, "latin1");
  for (const [folder, rating, game] of [["a", 5, "Alpha"], ["b", 9, "Beta"], ["c", 3, "Gamma"], ["d", 7, "Delta"]]) {
    fs.mkdirSync(path.join(work, "shelf", folder), { recursive: true });
    fs.writeFileSync(path.join(work, "shelf", folder, "REVIEW.DAT"), review(rating, game));
  }
  psri("site", "shelf", "-o", "site");
  psri("site", "shelf", "-o", "pagedsite", "--index-rows", "1");
  // One line of four rows' length, an empty line, a short one.
  const long = "Every " + "word here wraps; ".repeat(17) + "END.";
  fs.writeFileSync(path.join(work, "reflow.txt"),
    "graphics: 8\nmusic: 7\nplayability: 9\nscrolling: 10\nsound: 6\noverall: 5\n" +
    "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\nmeter: yellow on blue\n" +
    "reviewer: Tester\ngame: Reflow\n\n" + long + "\n\nLast Line.\n");
  psri("render", "reflow.txt", "--html", "reflow.html");
  // Reviews in code pages 852 and 866, and the page without its font.
  const source = (codepage, game, text) =>
    psri("new", "--codepage", codepage, game).replace(/\n\n[^]*$/, "\n\n") + text + "\n";
  fs.writeFileSync(path.join(work, "cz.txt"), source("852", "Výběr her", "Příběh o rytíři."));
  fs.writeFileSync(path.join(work, "ru.txt"), source("866", "Ключ", "Храбрый рыцарь ищет ключ."));
  for (const f of ["cz", "ru"]) fs.mkdirSync(path.join(work, "cpshelf", f), { recursive: true });
  psri("pack", "cz.txt", "-o", "cpshelf/cz/REVIEW.DAT");
  psri("pack", "ru.txt", "-o", "cpshelf/ru/REVIEW.DAT");
  psri("site", "cpshelf", "-o", "cpsite", "--codepage", "cz/*=852", "--codepage", "ru/*=866");
  // The long page with its cells' inflating held back, as on a slow phone:
  // a script of the test's own ahead of the page's.
  fs.writeFileSync(path.join(work, "slow.html"), fs.readFileSync(path.join(work, "full.html"), "utf8")
    .replace("<head>", `<head><script>const slow = Response.prototype.arrayBuffer;
      Response.prototype.arrayBuffer = function () {
        return new Promise((r) => setTimeout(r, 1500)).then(() => slow.call(this));
      };</script>`));
  fs.writeFileSync(path.join(work, "nofont.html"),
    fs.readFileSync(path.join(work, "page.html"), "utf8").replace(/"font":"[^"]*"/, '"font":""'));
  await start();
});

after(async () => {
  await driver?.quit().catch(() => {});
  for (const c of children) c.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

test("WebKit: the keys move the picture as render --png draws it", async () => {
  await open("page.html");
  const last = JSON.parse(psri("check", "--json", "REVIEW.DAT")).text.rows - 19;
  for (const [key, times, row] of [[Key.ARROW_DOWN, 1, 1], [Key.ARROW_DOWN, 2, 3], [Key.ARROW_UP, 1, 2],
                                   [Key.PAGE_DOWN, 1, last], [Key.ARROW_UP, 1, last - 1], [Key.PAGE_UP, 1, 0]]) {
    await press(key, times);
    assert.equal(await hashrow(), row, "the address");
    assert.equal(await pngmatch("REVIEW.DAT", row), 1, "the picture at row " + row);
  }
});

test("WebKit: PgDn pressed before the cells are inflated opens the view at the last page", async () => {
  await driver.get("file://" + path.join(work, "slow.html"));
  assert.equal(await driver.executeScript("return !!document.querySelector('#screen.drawn')"), false,
    "the key comes before the cells");
  await press(Key.PAGE_DOWN);
  await driver.wait(() => driver.executeScript("return !!document.querySelector('#screen.drawn')"), 5000);
  const last = JSON.parse(psri("check", "--json", "FULL.DAT")).text.rows - 19;
  assert.equal(await hashrow(), last);
  assert.equal(await pngmatch("FULL.DAT", last), 1);
});

test("WebKit: a held key's 150 moves leave the address where the picture is, with no error", async () => {
  await open("page.html");
  await driver.executeScript(`window.refused = 0;
    const replace = history.replaceState.bind(history);
    history.replaceState = (...a) => { try { return replace(...a); } catch (e) { window.refused++; throw e; } };`);
  await press(Key.ARROW_DOWN, 100);
  await press(Key.ARROW_UP, 50);
  const last = JSON.parse(psri("check", "--json", "REVIEW.DAT")).text.rows - 19;
  const row = Math.max(0, last - 50);
  assert.equal(await hashrow(), row);
  assert.equal(await pngmatch("REVIEW.DAT", row), 1);
  assert.deepEqual(await driver.executeScript("return [window.errors, window.refused]"), [[], 0]);
});

test("WebKit: with caret browsing, Down moves the caret a line and the picture follows it", async () => {
  await open("page.html");
  const rows = await driver.findElements({ css: "#window .rows div" });
  await driver.actions().move({ origin: rows[5], x: -300, y: 0 }).click().perform();
  const caretrow = `let n = getSelection().focusNode;
    const rows = Array.from(document.querySelectorAll("#window .rows div"));
    while (n && n.parentNode !== rows[0].parentNode) n = n.parentNode;
    return rows.indexOf(n);`;
  assert.equal(await driver.executeScript(caretrow), 5);
  await press(Key.ARROW_DOWN);
  assert.equal(await driver.executeScript(caretrow), 6, "the caret moved a row");
  assert.equal(await hashrow(), 0, "the picture stays while the caret is in view");
  await press(Key.ARROW_DOWN, 25);
  const caret = await driver.executeScript(caretrow);
  assert.ok(caret > 18, "the caret went on down, to row " + caret);
  assert.equal(await hashrow(), caret - 18, "the picture follows the caret's row");
});

test("WebKit: at a phone's width the index's search shows only the matching cards, and a rating sorts best first", () => at(390, async () => {
    await open("site/index.html");
    const cards = () => driver.executeScript(`return Array.from(document.querySelectorAll("#reviews tbody tr"))
      .filter((tr) => tr.getClientRects().length > 0).map((tr) => tr.cells[0].textContent.trim())`);
    assert.deepEqual(await cards(), ["Alpha", "Beta", "Gamma", "Delta"]);
    await type("#search", "gam");
    await driver.wait(() => driver.executeScript("return !document.getElementById('reviews').hasAttribute('aria-busy')"), 5000);
    assert.deepEqual(await cards(), ["Gamma"], "a name");
    await driver.executeScript("document.getElementById('search').value = ''");
    await type("#search", "delta lant");
    await driver.wait(async () => (await cards()).length === 1, 5000).catch(() => {});
    assert.deepEqual(await cards(), ["Delta"], "a name and a word of the text");
    await driver.executeScript("document.getElementById('search').value = ''; document.getElementById('search').dispatchEvent(new Event('input'))");
    await driver.findElement({ css: "#reviews thead th:nth-child(8) button" }).click();  // Overall
    await driver.wait(async () => (await driver.executeScript("return location.hash")) === "#sort=-overall", 3000);
    assert.deepEqual(await cards(), ["Beta", "Delta", "Alpha", "Gamma"], "the best first");
    assert.ok(await driver.executeScript("return document.documentElement.scrollWidth <= innerWidth"), "nothing off the side");
    assert.deepEqual(await driver.executeScript("return window.errors"), []);
}));

test("WebKit: from the index to a review and its neighbours, Back to the index's sort, and an address that can't be read", async () => {
  await open("site/index.html", "#sort=-overall");
  await driver.findElement({ css: "#reviews a[href='b.html']" }).click();
  await driver.wait(() => driver.executeScript("return !!document.querySelector('#screen.drawn')"), 5000);
  assert.deepEqual(await driver.executeScript(`return Array.from(document.querySelectorAll("nav a"),
    (a) => [a.textContent, a.getAttribute("href")])`),
  [["Index", "index.html"], ["Previous: Alpha", "a.html"], ["Next: Gamma", "c.html"],
   ["Download the review file", "b.dat"]]);
  await driver.navigate().back();
  await driver.wait(() => driver.executeScript(
    "return document.querySelector('th[data-key=overall]').getAttribute('aria-sort') === 'descending'"), 5000);
  assert.equal(await driver.executeScript("return location.hash"), "#sort=-overall");
  assert.equal(await driver.executeScript("return document.querySelector('#reviews tbody tr').cells[0].textContent"), "Beta");
  // An address that can't be read is as none: every review shown, sorting alive.
  await open("site/index.html", "#q=%");
  assert.equal(await driver.executeScript("return document.querySelectorAll('#reviews tbody tr').length"), 4);
  await driver.findElement({ css: "#reviews thead th:nth-child(3) button" }).click();
  await driver.wait(async () => (await driver.executeScript("return location.hash")) === "#sort=-graphics", 3000);
  assert.deepEqual(await driver.executeScript("return window.errors"), []);
});

test("WebKit: a long search of 124 keystrokes leaves what was typed in the address, with no error", async () => {
  await open("site/index.html");
  await type("#search", ("x" + Key.BACK_SPACE).repeat(60) + "lant");
  await driver.wait(async () => (await driver.executeScript("return location.hash")) === "#q=lant", 3000)
    .catch(() => {});
  assert.equal(await driver.executeScript("return location.hash"), "#q=lant");
  assert.equal(await driver.executeScript("return document.querySelectorAll('#reviews tbody tr').length"), 4);
  assert.deepEqual(await driver.executeScript("return window.errors"), []);
});

test("WebKit: an index in pages draws the next pages' rows as site draws them; search and sort cover all", async () => {
  const names = ["index.html", "index-2.html", "index-3.html", "index-4.html"];
  const rows = "return Array.from(document.querySelectorAll('#reviews tbody tr'), (tr) => tr.outerHTML)";
  await open("site/index.html");
  const parsed = await driver.executeScript(`return arguments[0].map((html) =>
    Array.from(new DOMParser().parseFromString(html, "text/html").querySelectorAll("#reviews tbody tr"),
               (tr) => tr.outerHTML))`, names.map((f) => fs.readFileSync(path.join(work, "pagedsite", f), "utf8")));
  for (const [k, name] of names.entries()) {
    await open("pagedsite/" + name);
    await driver.wait(async () => (await driver.executeScript(rows)).length === 4 - k, 5000).catch(() => {});
    assert.deepEqual(await driver.executeScript(rows), parsed.slice(k).flat(), name);
  }
  const games = () => driver.executeScript(`return Array.from(document.querySelectorAll("#reviews tbody tr"),
    (tr) => tr.cells[0].textContent.trim())`);
  await type("#search", "delta lant");
  await driver.wait(async () => (await games()).length === 1, 5000).catch(() => {});
  assert.deepEqual(await games(), ["Delta"]);
  assert.ok(await driver.executeScript("return document.getElementById('pages').hidden"));
  await open("pagedsite/index-3.html", "#sort=-overall");
  await driver.wait(async () => (await games()).length === 4, 5000).catch(() => {});
  assert.deepEqual(await games(), ["Beta", "Delta", "Alpha", "Gamma"]);
  assert.deepEqual(await driver.executeScript("return window.errors"), []);
});

// Of thousands of reviews, a search loads the names of all and the file of
// only the rows it shows.
test("WebKit: an index of thousands: a search loads the names and only the rows it shows", async () => {
  for (let i = 0; i < 2100; i++) {
    const folder = path.join(work, "many", "r" + String(i).padStart(4, "0"));
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "REVIEW.DAT"), Buffer.from(
      `087.50910 68.51507140310Critic\x13Game ${i}\x13${i === 2050 ? "needle" : "word"} shared\r\n`,
      "latin1"));
  }
  psri("site", "many", "-o", "manysite");
  await open("manysite/index-2.html");
  const rows = () => driver.executeScript(`return Array.from(document.querySelectorAll("#reviews tbody tr"),
    (tr) => tr.cells[0].textContent)`);
  await type("#search", "needle");
  await driver.wait(async () => (await rows()).length === 1, 5000).catch(() => {});
  assert.deepEqual(await rows(), ["Game 2050"]);
  assert.deepEqual(await driver.executeScript(`return Array.from(document.querySelectorAll("script[src]"),
    (s) => s.getAttribute("src")).sort()`), ["names.js", "rows-2.js", "search-n-e.js", "search-n.js"]);
  assert.deepEqual(await driver.executeScript("return window.errors"), []);
});

// In the window: browsers apply a link to a phrase only to the page the
// window shows, never in a frame.
test("WebKit: at its narrowest window a link to a phrase shows the phrase, in the reading layout", () => at(447, async () => {
    await driver.get("about:blank");
    await open("full.html", "#:~:text=Zanzibarquill");
    await driver.sleep(500);
    const where = await driver.executeScript(`const row = Array.from(document.querySelectorAll(".rows div"))
      .find((d) => d.textContent.includes("Zanzibarquill")).getBoundingClientRect();
      return { top: row.top, bottom: row.bottom, height: innerHeight, reading: document.body.classList.contains("reading") }`);
    assert.ok(where.reading && where.top >= 0 && where.bottom <= where.height, JSON.stringify(where));
    assert.deepEqual(await driver.executeScript("return window.errors"), []);
}));

test("WebKit: #row=N opens the page at row N, clamped as the keys clamp", async () => {
  const last = JSON.parse(psri("check", "--json", "REVIEW.DAT")).text.rows - 19;
  for (const [hash, row] of [["#row=20", 20], ["#row=0", 0], ["#row=999", last], ["#row=-5", 0]]) {
    await driver.get("about:blank");
    await open("page.html", hash);
    assert.equal(await pngmatch("REVIEW.DAT", row), 1, hash);
  }
});

test("WebKit: find and text fragments show the found row, at the top, the middle and the end", async () => {
  for (const [word, row] of [["Markalpha", 2], ["Zanzibarquill", 60], ["Markomega", 104]]) {
    for (const how of ["find", "fragment"]) {
      await driver.get("about:blank");
      await open("full.html", how === "fragment" ? "#:~:text=" + word : "");
      if (how === "find") assert.equal(await driver.executeScript("return window.find(arguments[0])", word), true);
      const top = await hashrow();
      assert.ok(top <= row && row <= top + 18, `${how} of ${word}: row ${row} at top ${top}`);
      assert.equal(await pngmatch("FULL.DAT", top), 1, `${how} of ${word}: the picture`);
    }
  }
});

test("WebKit: the screen fits the window, centred on a desktop, the text readable and reflowed at a phone's width", async () => {
  const measure = () => driver.executeScript(`const r = document.getElementById("cells").getBoundingClientRect();
    const rows = document.querySelectorAll("#window .rows div"), keys = document.querySelector(".keys");
    const layer = document.querySelector("#window .rows");
    const end = Array.from(layer.querySelectorAll("span")).find((s) => s.textContent.includes("END"));
    return { x: r.x, width: r.width, height: r.height, inner: innerWidth,
             keys: keys.offsetHeight > 0 ? keys.textContent : "", font: parseFloat(getComputedStyle(rows[0]).fontSize),
             page: document.documentElement.scrollWidth, ratings: document.querySelector(".ratings").offsetHeight,
             lines: layer.innerText.replace(/\\n+$/, "").split("\\n").map((l) => l.trimEnd()),
             capitals: end && getComputedStyle(end).color }`);
  const long = "Every " + "word here wraps; ".repeat(17) + "END.";
  await open("reflow.html");
  let got = await measure();
  assert.ok(Math.abs(got.x + got.width / 2 - got.inner / 2) <= 1, "centred: " + JSON.stringify(got));
  assert.ok(Math.abs(got.height / got.width - 400 / 720) < 0.01, "its proportions");
  assert.equal(got.keys, "\u2191 \u2193 scroll \u00b7 PgUp top \u00b7 PgDn end");
  assert.ok(got.lines.includes(long.slice(0, 76)), "the wide layout keeps the screen's rows");
  await at(390, async () => {
    await open("reflow.html");
    got = await measure();
    assert.equal(got.keys, "", "no keys to name");
    assert.ok(got.font >= 14, `text at ${got.font}px`);
    assert.ok(got.page <= got.inner, `the page is ${got.page}px wide`);
    assert.ok(got.ratings > 0, "the ratings shown");
    assert.deepEqual(got.lines.slice(-3), [long, "", "Last Line."], "the lines as written");
    assert.equal(got.capitals, "rgb(255, 255, 255)", "the capitals' colour");
  });
});

test("WebKit: without a font the screen is drawn in the browser's monospace", async () => {
  await open("nofont.html");
  const drawn = await driver.executeScript(`const c = document.getElementById("cells");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return { colours: colours.size, text: getComputedStyle(document.querySelector("#window .rows div")).color }`);
  assert.ok(drawn.colours >= 6, `${drawn.colours} colours drawn`);
  assert.equal(drawn.text, "rgba(0, 0, 0, 0)", "the text layer stays unseen");
  await press(Key.ARROW_DOWN);
  assert.equal(await hashrow(), 1);
});

test("WebKit: reviews in other code pages: their letters on the page, its language, and the index's search", () => at(390, async () => {
  await open("cpsite/cz.html");
  assert.equal(await driver.executeScript("return document.title"), "Výběr her - Reviews");
  assert.deepEqual(await driver.executeScript(`const r = document.querySelector(".rows");
    return [/Příběh o rytíři\\./.test(r.textContent), r.lang]`), [true, "cs"]);
  await open("cpsite/index.html");
  const shown = () => driver.executeScript(`return Array.from(document.querySelectorAll("#reviews tbody tr"))
    .filter((tr) => !tr.hidden).map((tr) => tr.cells[0].textContent)`);
  for (const [typed, want] of [["vyber", ["Výběr her"]], ["PŘÍBĚH", ["Výběr her"]],
                               ["rytiri", ["Výběr her"]], ["храбрый", ["Ключ"]]]) {
    await driver.executeScript("document.getElementById('search').value = ''");
    await type("#search", typed);
    await driver.wait(() => driver.executeScript("return !document.getElementById('reviews').hasAttribute('aria-busy')"), 5000);
    assert.deepEqual(await shown(), want, typed);
  }
}));

test("WebKit: axe-core finds no serious or critical violation", async () => {
  const axe = fs.readFileSync(axepath, "utf8");
  for (const file of ["site/index.html", "site/a.html", "page.html"]) {
    await open(file);
    await driver.executeScript(axe);
    const violations = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      axe.run().then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact,
        targets: v.nodes.map((n) => String(n.target)) }))));`);
    const serious = violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      // The screen's colours are the review's own look.
      .map((v) => ({ ...v, targets: v.id === "color-contrast" ? v.targets.filter((t) => !t.startsWith("#window")) : v.targets }))
      .filter((v) => v.targets.length > 0);
    assert.deepEqual(serious.map((v) => v.id + ": " + v.targets.join(", ")), [], file);
  }
});

test("WebKit: a screenshot at 1:1 is render --png's picture", async () => {
  await open("full.html", "#row=20");
  const box = await driver.executeScript(`const r = document.getElementById("cells").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, ratio: devicePixelRatio }`);
  assert.deepEqual([box.width, box.height, box.ratio], [720, 400, 1], "drawn at 1:1");
  const shot = await driver.takeScreenshot();  // the page's viewport, as PNG in base64
  psri("render", "FULL.DAT", "--png", "view-shot.png", "--row", "20");
  const share = await driver.executeAsyncScript(`const [shot, want, box] = arguments, done = arguments[arguments.length - 1];
    const read = (data, clip) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => {
        const c = document.createElement("canvas");
        c.width = 720; c.height = 400;
        const g = c.getContext("2d");
        g.drawImage(img, clip ? -Math.round(box.x) : 0, clip ? -Math.round(box.y) : 0);
        resolve(g.getImageData(0, 0, 720, 400).data);
      };
      img.src = "data:image/png;base64," + data;
    });
    Promise.all([read(shot, true), read(want, false)]).then(([a, b]) => {
      let same = 0;
      for (let i = 0; i < a.length; i += 4) if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) same++;
      done(same / (a.length / 4));
    });`, shot, fs.readFileSync(path.join(work, "view-shot.png")).toString("base64"), box);
  assert.ok(share >= 0.99, `${share} of the pixels equal`);
});

test("WebKit: a key that moves nothing does no work, and a row's move draws the row that came in", async () => {
  await open("full.html");
  await driver.executeScript(`window.draws = 0;
    const g = document.getElementById("cells").getContext("2d"), put = g.putImageData.bind(g);
    g.putImageData = (...a) => { window.draws++; return put(...a); };
    window.changes = 0;
    new MutationObserver((m) => { window.changes += m.length; })
      .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });`);
  for (const key of [Key.ARROW_UP, Key.PAGE_UP, Key.HOME, "I", "x"]) await press(key);
  await driver.sleep(300);
  assert.deepEqual(await driver.executeScript("return [window.draws, window.changes, location.hash]"), [0, 0, ""],
    "keys at the top: nothing drawn, nothing changed");
  await press(Key.ARROW_DOWN);
  await driver.sleep(100);
  const draws = await driver.executeScript("return window.draws");
  assert.ok(draws >= 1 && draws <= 2, `${draws} draws for a move`);
});

test("WebKit: the whole text is in the page: every row, found upward and down, copied across colours", async () => {
  await open("full.html");
  const lines = await driver.executeScript(`return Array.from(document.querySelectorAll("#window .rows div"),
    (d) => d.textContent.replace(/\\n$/, ""))`);
  assert.equal(lines.length, JSON.parse(psri("check", "--json", "FULL.DAT")).text.rows, "every row is text");
  assert.equal(await driver.executeScript("return window.find('Zanzibarquill')"), true);
  assert.equal(await hashrow(), 60 - 18, "the first view that shows it");
  assert.equal(await driver.executeScript("return window.find('Markalpha', false, true)"), true);
  assert.equal(await hashrow(), 2, "a find upward moves the view up to the row");
  const coloured = lines.findIndex((l) => /[a-z]+ \d+[A-Z]* [a-z]/.test(l));
  assert.equal(await driver.executeScript(`const row = document.querySelectorAll("#window .rows div")[arguments[0]];
    const range = document.createRange();
    range.selectNodeContents(row);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return getSelection().toString().replace(/\\n$/, "")`, coloured), lines[coloured]);
});
