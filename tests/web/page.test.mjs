// SPDX-License-Identifier: MIT
// psri-tool's web pages in headless Chromium: the scrolling page's picture
// against render --png of the same view, its text, its keys, its fit to the
// window and its weight; the site's index, links, search and names; axe-core
// on both kinds of page.
//   PSRI_TOOL=build/psri-tool PSRI_EXAMPLES=examples node --test page.test.mjs
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, execSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const tool = process.env.PSRI_TOOL;
const examples = process.env.PSRI_EXAMPLES;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "psri-web-"));
const axepath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
let browser;

function psri(...args) {
  return execFileSync(tool, args, { cwd: work, encoding: "utf8" });
}

// Opens a page; a review's page once its screen is drawn (its cells are
// inflated after the page has loaded).
async function open(page, file, hash = "") {
  await page.goto("file://" + path.join(work, file) + hash);
  if (await page.$("#screen")) await page.waitForSelector("#screen.drawn");
}

// The share of the canvas's pixels that equal render --png's for the view
// with text row `row` at the top ("" for the first view): read from the
// canvas itself, or from a screenshot of the page when `shot` is given.
async function pngmatch(page, file, row, shot = null) {
  const png = path.join(work, "view" + row + ".png");
  psri("render", file, "--png", png, ...(row === "" ? [] : ["--row", String(row)]));
  const want = fs.readFileSync(png).toString("base64");
  const got = shot ? Buffer.from(shot).toString("base64") : null;
  return page.evaluate(async (want, got) => {
    const read = async (data) => {
      const img = new Image();
      img.src = "data:image/png;base64," + data;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, c.width, c.height).data;
    };
    const a = await read(want);
    const canvas = document.getElementById("cells");
    const b = got ? await read(got)
                  : canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    if (a.length !== b.length) return 0;
    let same = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) same++;
    }
    return same / (a.length / 4);
  }, want, got);
}

// Two frames: what the page does for an input has been done.
const settle = (page) => page.evaluate(() => new Promise((r) =>
  requestAnimationFrame(() => requestAnimationFrame(() => r()))));

// The index's search has its rows shown: the words of every letter typed
// have loaded.
const searched = async (page) => {
  await page.waitForFunction(() => !document.getElementById("reviews").hasAttribute("aria-busy"));
  await settle(page);
};

// Back in the history, to the index, by the page's own history: puppeteer's
// goBack over Firefox's BiDi waits for a navigation it never sees end.
async function back(page) {
  await page.evaluate(() => history.back());
  await page.waitForFunction(() => /index\.html/.test(location.pathname) && document.readyState === "complete");
}

// The view's top row, as the page's address says it once the moves have
// settled (read in the page, where it is current).
const hashrow = async (page) => {
  await page.evaluate(() => new Promise((r) => setTimeout(r, 260)));
  return Number(/#row=(-?\d+)/.exec(await page.evaluate(() => location.hash))?.[1] ?? "0");
};

// The two engines the pages are tested in: Debian's Chromium over CDP, and
// Firefox ESR over WebDriver BiDi.
const engines = ["chromium", "firefox"];

function found(command) {
  return execSync(command, { encoding: "utf8", shell: "/bin/sh" }).trim();
}

async function launch(engine) {
  if (engine === "firefox") {
    return puppeteer.launch({
      browser: "firefox",
      executablePath: found("command -v firefox-esr || command -v firefox"),
      headless: true,
      userDataDir: path.join(work, "profile-firefox"),
      // No page kept for Back: after a page comes back from that cache,
      // puppeteer's BiDi loses track of the tab's next navigation.
      extraPrefsFirefox: { "browser.sessionhistory.max_total_viewers": 0 },
    });
  }
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars",
  ];
  // The sandbox can't start as root; for anyone else it stays on.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: found("command -v chromium || command -v chromium-browser"),
    args,
    headless: true,
    userDataDir: path.join(work, "profile"),
  });
}

before(async () => {
  fs.copyFileSync(path.join(examples, "REVIEW.DAT"), path.join(work, "REVIEW.DAT"));
  psri("render", "REVIEW.DAT", "--html", "page.html");
  // A text shorter than the window: after the first key it sits at the
  // window's bottom.
  fs.writeFileSync(path.join(work, "short.txt"),
    "graphics: 8\nmusic: 7\nplayability: 9\nscrolling: 10\nsound: 6\noverall: 5\n" +
    "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\nmeter: yellow on blue\n" +
    "reviewer: Tester\ngame: Short <&> Game\n\nOne row.\nTwo rows.\nThree rows.\n");
  psri("render", "short.txt", "--html", "short.html");
  // The largest text the format holds: the sample's text over and over.
  const sample = fs.readFileSync(path.join(examples, "sample-review.txt"), "latin1");
  const [head, body] = [sample.slice(0, sample.indexOf("\n\n") + 2), sample.slice(sample.indexOf("\n\n") + 2)];
  let lines = [];
  while (lines.length < 105) lines = lines.concat(body.trimEnd().split("\n"));
  lines[2] = "Only this row has the word Markalpha in it.";
  lines[60] = "Only this row has the word Zanzibarquill in it.";
  lines[104] = "Only this row has the word Markomega in it.";
  fs.writeFileSync(path.join(work, "full.txt"), head + lines.slice(0, 105).join("\n") + "\n", "latin1");
  psri("pack", "full.txt", "-o", "FULL.DAT");
  psri("render", "FULL.DAT", "--html", "full.html");
});

after(() => {
  fs.rmSync(work, { recursive: true, force: true });
});

function tests(engine) {

test("keys scroll the page as the viewer's keys scroll it, the picture the PNG's", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await open(page, "page.html");
  assert.equal(await pngmatch(page, "REVIEW.DAT", ""), 1, "the first view");
  assert.equal(await page.title(), "Sample Quest - psri");
  const rows = JSON.parse(psri("check", "--json", "REVIEW.DAT")).text.rows;
  const last = rows - 19;  // --row clamps as the keys clamp: this is the last page
  const steps = [
    ["ArrowDown", 1], ["ArrowDown", 2], ["P", 3], ["ArrowUp", 2], ["H", 1],
    ["PageDown", last], ["ArrowDown", last], ["ArrowUp", last - 1], ["PageUp", 0],
    ["ArrowUp", 0], ["Q", last], ["I", 0], ["p", 0], ["h", 0], ["End", last], ["Home", 0],
  ];
  for (const [key, row] of steps) {
    await page.keyboard.press(key);
    assert.equal(await hashrow(page), row, key + ": the address follows the keys");
    assert.equal(await pngmatch(page, "REVIEW.DAT", row), 1, key);
  }
  // The wheel scrolls over the text window, and nowhere else.
  await page.mouse.move(300, 200);
  await page.mouse.wheel({ deltaY: 120 });
  await page.mouse.wheel({ deltaY: 120 });
  await page.mouse.wheel({ deltaY: -120 });
  await settle(page);
  assert.equal(await hashrow(page), 1, "the wheel over the window");
  await page.mouse.move(300, 370);
  await page.mouse.wheel({ deltaY: 120 });
  await settle(page);
  assert.equal(await hashrow(page), 1, "the wheel over the ratings");
  assert.equal(await pngmatch(page, "REVIEW.DAT", 1), 1, "after the wheel");
  // A swipe up by three rows' height moves three rows down (where the
  // engine's remote protocol can touch: Firefox's BiDi can't).
  if (engine !== "chromium") {
    await page.close();
    return;
  }
  await page.setViewport({ width: 1280, height: 800, hasTouch: true });
  await page.touchscreen.touchStart(300, 250);
  await page.touchscreen.touchMove(300, 250 - 48);
  await page.touchscreen.touchEnd();
  await settle(page);
  assert.equal(await hashrow(page), 4, "a swipe");
  await page.close();
});

test("Up and Down move a caret in the text first, as caret browsing does, the picture following", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await open(page, "full.html");
  const caretat = (row) => page.evaluate((row) => {
    const r = document.createRange();
    r.setStart(document.querySelectorAll("#window .rows div")[row].firstChild, 0);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  }, row);
  // A caret the browser doesn't move (no caret browsing): the key scrolls.
  await caretat(5);
  await page.keyboard.press("ArrowDown");
  assert.equal(await hashrow(page), 1, "a caret the browser left where it was");
  // Caret browsing, as an engine does it: the key's own action, where the
  // page leaves it, moves the caret a row.
  await page.evaluate(() => window.addEventListener("keydown", (e) => {
    if (e.defaultPrevented || (e.key !== "ArrowDown" && e.key !== "ArrowUp")) return;
    const rows = Array.from(document.querySelectorAll("#window .rows div"));
    let n = getSelection().focusNode;
    while (n && n.parentNode !== rows[0].parentNode) n = n.parentNode;
    const next = rows[rows.indexOf(n) + (e.key === "ArrowDown" ? 1 : -1)];
    getSelection().collapse(next.firstChild, 0);
  }));
  for (let i = 0; i < 20; i++) await page.keyboard.press("ArrowDown");
  assert.equal(await hashrow(page), 25 - 18, "the picture follows the caret to row 25");
  assert.equal(await pngmatch(page, "FULL.DAT", 7), 1);
  await page.close();
});

test("#row=N opens the page at row N, clamped as the keys clamp", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  for (const [hash, row] of [["#row=20", 20], ["#row=0", 0], ["#row=999", 40], ["#row=-5", 0]]) {
    await open(page, "page.html", hash);
    assert.equal(await pngmatch(page, "REVIEW.DAT", row), 1, hash);
  }
  // A short text: the first view from the top, then the bottom of the window.
  await open(page, "short.html");
  assert.equal(await pngmatch(page, "short.txt", ""), 1, "short, first view");
  assert.equal(await page.title(), "Short <&> Game - psri");
  await page.keyboard.press("ArrowDown");
  assert.equal(await pngmatch(page, "short.txt", 0), 1, "short, a key");
  await open(page, "short.html", "#row=3");
  assert.equal(await pngmatch(page, "short.txt", 3), 1, "short, a link");
  await page.close();
});

test("without a font the screen is drawn in the browser's monospace", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const html = fs.readFileSync(path.join(work, "page.html"), "utf8");
  fs.writeFileSync(path.join(work, "nofont.html"), html.replace(/"font":"[^"]*"/, '"font":""'));
  await open(page, "nofont.html");
  // The frame's colours are there, and the review's text is not doubled by
  // a visible text layer.
  const drawn = await page.evaluate(() => {
    const c = document.getElementById("cells");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    const row = document.querySelector("#window .rows div");
    return { colours: colours.size, text: getComputedStyle(row).color };
  });
  assert.ok(drawn.colours >= 6, `${drawn.colours} colours drawn`);
  assert.equal(drawn.text, "rgba(0, 0, 0, 0)");
  await page.keyboard.press("ArrowDown");
  assert.equal(await hashrow(page), 1);
  await page.close();
});

test("a screenshot at 1:1 is render --png's picture", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  for (const row of ["", 20]) {
    await open(page, "full.html", row === "" ? "" : "#row=" + row);
    const box = await page.$eval("#cells", (c) => {
      const r = c.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    assert.deepEqual([box.width, box.height], [720, 400], "drawn at 1:1");
    const shot = await page.screenshot({ clip: box });
    const share = await pngmatch(page, "FULL.DAT", row, shot);
    console.log(`# screenshot against the PNG, view ${row || "first"}: ${(share * 100).toFixed(2)}% of pixels equal`);
    assert.ok(share >= 0.99, `${share}`);
  }
  await page.close();
});

test("the whole text is in the page: found, copied across colours, read in order", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await open(page, "full.html");
  // Each row's text, without the line feed only the reading layout shows.
  const lines = await page.$$eval("#window .rows div", (ds) => ds.map((d) => d.textContent.replace(/\n$/, "")));
  const rows = JSON.parse(psri("check", "--json", "FULL.DAT")).text.rows;
  assert.equal(lines.length, rows, "every row is text");
  // A word that only row 60 has: the browser's find reaches it, and the
  // view follows to the first view that shows it.
  assert.match(lines[60], /Zanzibarquill/);
  assert.equal(await page.evaluate(() => window.find("Zanzibarquill")), true);
  await page.waitForFunction(() => /#row=/.test(location.hash));
  const top = await hashrow(page);
  assert.ok(top <= 60 && 60 <= top + 18, `row 60 shows at top ${top}`);
  assert.equal(top, 60 - 18, "the first view that shows it");
  assert.equal(await pngmatch(page, "FULL.DAT", top), 1);
  // Found again upward, a row above the view brings it up to its top.
  assert.equal(await page.evaluate(() => window.find("Markalpha", false, true)), true);
  await page.waitForFunction(() => /#row=2$/.test(location.hash), { timeout: 5000 }).catch(() => {});
  assert.equal(await hashrow(page), 2, "a find upward moves the view up to the row");
  // A row with words in several colours copies as its words.
  const coloured = lines.findIndex((l) => /[a-z]+ \d+[A-Z]* [a-z]/.test(l));
  const copied = await page.evaluate((i) => {
    const row = document.querySelectorAll("#window .rows div")[i];
    const range = document.createRange();
    range.selectNodeContents(row);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return getSelection().toString();
  }, coloured);
  assert.equal(copied, lines[coloured]);
  // What a screen reader is given: the game and reviewer, the ratings as
  // numbers, then the text (the tree as Chromium gives it over CDP, which
  // Firefox's BiDi has no call for).
  if (engine !== "chromium") {
    await page.close();
    return;
  }
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const spoken = [];
  const walk = (n) => { if (n.name && n.role !== "RootWebArea") spoken.push(n.name); (n.children || []).forEach(walk); };
  walk(tree);
  const all = spoken.join("\n");
  assert.match(all, /Sample Quest, reviewed by Demo Critic/);
  assert.match(all, /Graphics: 8/);
  assert.match(all, /Music: 7\.5/);
  assert.ok(all.indexOf("Graphics: 8") < all.indexOf(lines[0].trim()), "the ratings before the text");
  assert.ok(all.includes(lines[rows - 1].trim()), "the last row too");
  await page.close();
});

test("find and text fragments show the found row, at the top, the middle and the end", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  for (const [word, row] of [["Markalpha", 2], ["Zanzibarquill", 60], ["Markomega", 104]]) {
    for (const how of ["find", "fragment"]) {
      await page.goto("about:blank");
      await open(page, "full.html", how === "fragment" ? "#:~:text=" + word : "");
      if (how === "find") assert.equal(await page.evaluate((w) => window.find(w), word), true);
      const shows = (r) => {
        const m = /#row=(-?\d+)/.exec(location.hash);
        const t = m ? Number(m[1]) : 0;
        return t <= r && r <= t + 18;
      };
      await page.waitForFunction(shows, { timeout: 5000 }, row).catch(() => {});
      const top = await hashrow(page);
      assert.ok(top <= row && row <= top + 18, `${how} of ${word}: row ${row} at top ${top}`);
      assert.equal(await pngmatch(page, "FULL.DAT", top), 1, `${how} of ${word}: the picture`);
    }
  }
  await page.close();
});

test("in a hurry: keys before the cells, a held key, a phrase link on a phone, a bad address", async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.setViewport({ width: 1280, height: 800 });
  // PgDn pressed while the cells are still being inflated: the view opens
  // at the last page.
  await page.evaluateOnNewDocument(() => {
    const slow = Response.prototype.arrayBuffer;
    Response.prototype.arrayBuffer = function () {
      return new Promise((r) => setTimeout(r, 400)).then(() => slow.call(this));
    };
  });
  await page.goto("file://" + path.join(work, "full.html"));
  await page.keyboard.press("PageDown");
  await page.waitForSelector("#screen.drawn");
  const last = JSON.parse(psri("check", "--json", "FULL.DAT")).text.rows - 19;
  assert.equal(await hashrow(page), last, "PgDn before the cells");
  assert.equal(await pngmatch(page, "FULL.DAT", last), 1, "PgDn before the cells: the picture");
  await page.close();
  // 150 moves as fast as a held key: the address ends where the picture is,
  // never refused (WebKit refuses a hundred replacements in ten seconds).
  const held = await browser.newPage();
  held.on("pageerror", (e) => errors.push(e.message));
  await held.setViewport({ width: 1280, height: 800 });
  await open(held, "full.html");
  for (let i = 0; i < 150; i++) await held.keyboard.press(i < 100 ? "ArrowDown" : "ArrowUp");
  const after = Math.min(100, last) - 50;  // down to the last page, and back
  assert.equal(await hashrow(held), after, "after 150 moves");
  assert.equal(await pngmatch(held, "FULL.DAT", after), 1, "after 150 moves: the picture");
  // An address the view can't show is put right.
  await open(held, "full.html", "#row=-5");
  assert.equal(await held.evaluate(() => location.hash), "#row=0");
  // A phrase link on a phone: the phrase is on the screen.
  await held.setViewport({ width: 390, height: 844 });
  await held.goto("about:blank");
  await open(held, "full.html", "#:~:text=Zanzibarquill");
  await settle(held);
  const where = await held.evaluate(() => {
    const row = Array.from(document.querySelectorAll(".rows div"))
      .find((d) => d.textContent.includes("Zanzibarquill")).getBoundingClientRect();
    return { top: row.top, bottom: row.bottom, height: innerHeight };
  });
  assert.ok(where.top >= 0 && where.bottom <= where.height, JSON.stringify(where));
  await held.close();
  assert.deepEqual(errors, []);
});

test("the screen fits the window: centred on a desktop, the text readable on a phone", async () => {
  const page = await browser.newPage();
  for (const [width, height, scale] of [[390, 844, 390 / 720], [1280, 800, 1], [1600, 900, 2],
                                        [800, 300, 0]]) {
    await page.setViewport({ width, height });
    await open(page, "full.html");
    const got = await page.evaluate(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height, bottom: r.bottom + scrollY }; };
      const rows = document.querySelectorAll("#window .rows div");
      const keys = document.querySelector(".keys");
      return {
        screen: box(document.getElementById("cells")),
        keys: keys.offsetHeight > 0 ? keys.textContent : "",
        font: parseFloat(getComputedStyle(rows[0]).fontSize),
        colour: getComputedStyle(rows[0].querySelector("span") || rows[0]).color,
        last: box(rows[rows.length - 1]),
        page: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
                client: document.documentElement.clientWidth },
      };
    });
    const box = got.screen, at = `${width}x${height}`;
    // A phone's width, less a scroll bar where the engine draws one.
    const across = width < 720 ? got.page.client : width;
    if (scale) assert.ok(Math.abs(box.width - 720 * scale * across / width) < 1, `${at}: width ${box.width}`);
    assert.ok(Math.abs(box.height / box.width - 400 / 720) < 0.01, "its proportions");
    assert.ok(box.x >= 0 && box.x + box.width <= width + 0.5, at + ": all of it across");
    assert.ok(box.y >= 0 && box.y + box.height <= height + 0.5, at + ": all of it down");
    if (width >= 720) {
      assert.ok(Math.abs(box.x + box.width / 2 - width / 2) <= 1, at + ": centred");
      assert.equal(got.keys, "\u2191 \u2193 scroll \u00b7 PgUp top \u00b7 PgDn end", at + ": the keys named");
    } else {
      // The text under the screen: readable, in the review's colours,
      // every row reachable, nothing wider than the phone but the rows.
      assert.equal(got.keys, "", at + ": no keys to name");
      assert.ok(got.font >= 14, `${at}: text at ${got.font}px`);
      assert.equal(got.colour, "rgb(255, 255, 255)", at + ": the capitals' colour");
      assert.ok(got.last.height > 0 && got.last.bottom <= got.page.height, at + ": the last row reachable");
      assert.ok(got.page.width <= width, `${at}: the page is ${got.page.width}px wide`);
      assert.ok((await page.$eval(".ratings", (r) => r.offsetHeight)) > 0, at + ": the ratings shown");
    }
  }
  await page.close();
});

test("on a phone the text reflows: the review's own lines, wrapped at its width, in their colours", async () => {
  // One line of four rows' length, an empty line, a short one.
  const long = "Every " + "word here wraps; ".repeat(17) + "END.";
  fs.writeFileSync(path.join(work, "reflow.txt"),
    fs.readFileSync(path.join(work, "short.txt"), "latin1").replace(/\n\n[^]*$/, "\n\n") +
    long + "\n\nLast Line.\n");
  psri("render", "reflow.txt", "--html", "reflow.html");
  const page = await browser.newPage();
  for (const [width, height] of [[390, 844], [1280, 800]]) {
    await page.setViewport({ width, height });
    await open(page, "reflow.html");
    const got = await page.evaluate(() => {
      const layer = document.querySelector("#window .rows");
      const lines = layer.innerText.replace(/\n+$/, "").split("\n");
      const end = Array.from(layer.querySelectorAll("span")).find((s) => s.textContent.includes("END"));
      const word = Array.from(layer.querySelectorAll("span")).find((s) => s.textContent.startsWith("word"));
      return {
        lines, rows: layer.children.length, page: document.documentElement.scrollWidth,
        capitals: end && getComputedStyle(end).color, lower: word && getComputedStyle(word).color,
        tall: layer.getBoundingClientRect().height,
      };
    });
    if (width < 720) {
      assert.deepEqual(got.lines.slice(-3).map((l) => l.trimEnd()), [long, "", "Last Line."], "the lines as written");
      assert.ok(got.page <= width, `the page is ${got.page}px wide`);
      assert.equal(got.capitals, "rgb(255, 255, 255)", "the capitals' colour");
      assert.equal(got.lower, "rgb(170, 170, 170)", "the lower case's colour");
    } else {
      // The wide layout keeps the screen's rows: the long line in four.
      assert.ok(got.lines.includes(long.slice(0, 76)), JSON.stringify(got.lines.slice(-8)));
    }
  }
  await page.close();
});

test("a page is light, and a key that moves nothing does no work", async () => {
  const size = fs.statSync(path.join(work, "full.html")).size;
  console.log(`# a page of the largest text: ${size} bytes`);
  assert.ok(size <= 32 * 1024, `${size} bytes`);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(() => {
    window.draws = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...a) { window.draws++; return put.apply(this, a); };
  });
  await open(page, "full.html");
  await page.evaluate(() => {
    window.changes = 0;
    new MutationObserver((m) => { window.changes += m.length; })
      .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  const work0 = await page.evaluate(() => [window.draws, window.changes, location.hash]);
  for (const key of ["ArrowUp", "PageUp", "Home", "I", "x"]) await page.keyboard.press(key);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  assert.deepEqual(await page.evaluate(() => [window.draws, window.changes, location.hash]), work0,
    "keys at the top: nothing drawn, nothing changed");
  // A row's move draws the row that came in, and the meter where it
  // changed: the rest is copied on the canvas.
  await page.keyboard.press("ArrowDown");
  const draws = await page.evaluate(() => window.draws) - work0[0];
  assert.ok(draws >= 1 && draws <= 2, `${draws} draws for a move`);
  await page.close();
});

test("the site: names that last, links, downloads, warnings, search, sorting kept", async () => {
  const disk = path.join(work, "disk");
  // Each engine's run starts from no site and no collection.
  for (const f of ["disk", "site", "site-1", "site-8", "victim", "index.keep"]) {
    fs.rmSync(path.join(work, f), { recursive: true, force: true });
  }
  const header = (rating, game, colours = "1507140310") =>
    Buffer.from(`0${rating}7.50910 68.5${colours}Critic\x13${game}\x13text about lanterns\r\n`, "latin1");
  fs.mkdirSync(path.join(disk, "a"), { recursive: true });
  fs.mkdirSync(path.join(disk, "b c<&>", "deep"), { recursive: true });
  fs.mkdirSync(path.join(disk, "z"), { recursive: true });
  fs.mkdirSync(path.join(disk, "gone"), { recursive: true });
  fs.writeFileSync(path.join(disk, "a", "REVIEW.DAT"), header(5, "Alpha"));
  fs.writeFileSync(path.join(disk, "b c<&>", "deep", "review.dat"), header(9, "Beta"));
  // Black capitals on black: check warns, and the index marks it.
  fs.writeFileSync(path.join(disk, "z", "Review.Dat"), header(1, "Zeta", "0007140310"));
  fs.writeFileSync(path.join(disk, "gone", "REVIEW.DAT"), header(3, "Gone"));
  execSync("mkfifo " + JSON.stringify(path.join(disk, "a", "deep-review.dat")) +
           " && mkdir -p " + JSON.stringify(path.join(disk, "y")) +
           " && mkfifo " + JSON.stringify(path.join(disk, "y", "REVIEW.DAT")));
  const site = (out, ...args) => {
    try {
      // The index marks check's warnings only when asked to.
      return { status: 0, out: psri("site", "disk", "-o", out, "--warnings", ...args) };
    } catch (e) {
      return { status: e.status, out: e.stdout };
    }
  };
  let r = site("site");
  assert.equal(r.status, 1, "one file can't be read");
  assert.equal(r.out, "psri-tool: site: 4 reviews written to site/index.html, 1 unreadable, 1 with warnings\n");
  const before = Object.fromEntries(fs.readdirSync(path.join(work, "site"))
    .map((f) => [f, fs.readFileSync(path.join(work, "site", f), "latin1")]));
  // The same bytes whatever the number of threads.
  site("site-1", "--jobs", "1");
  site("site-8", "--jobs", "8");
  for (const f of Object.keys(before)) {
    assert.equal(fs.readFileSync(path.join(work, "site-1", f), "latin1"), before[f], "-j1 " + f);
    assert.equal(fs.readFileSync(path.join(work, "site-8", f), "latin1"), before[f], "-j8 " + f);
  }
  // One review added, one removed, a stranger's file: names stay, the
  // removed review's files go, the stranger's stays.
  fs.rmSync(path.join(disk, "gone"), { recursive: true });
  fs.mkdirSync(path.join(disk, "new"));
  fs.writeFileSync(path.join(disk, "new", "REVIEW.DAT"), header(7, "Newcomer"));
  fs.writeFileSync(path.join(work, "site", "notes.html"), "mine\n");
  r = site("site");
  const files = fs.readdirSync(path.join(work, "site")).sort()
    .map((f) => f.replace(/-[0-9a-f]{8}\./, "-HASH."));
  assert.deepEqual(files, [".psri-site.json", "a.dat", "a.html", "a.png", "b_c____deep.dat",
                           "b_c____deep.html", "b_c____deep.png", "favicon.png", "glyphs-HASH.js",
                           "index.html", "new.dat", "new.html", "new.png", "notes.html",
                           "page-HASH.css", "page-HASH.js", "search-a-b.js", "search-a.js",
                           "search-l-a.js", "search-l.js", "search-t-e.js", "search-t.js",
                           "z.dat", "z.html", "z.png"]);
  assert.equal(fs.readFileSync(path.join(work, "site", "a.html"), "latin1"), before["a.html"],
    "a page whose neighbours stayed is the same bytes");
  const nolinks = (page) => page.replace(/<nav[^]*?<\/nav>/, "");
  assert.equal(nolinks(fs.readFileSync(path.join(work, "site", "z.html"), "latin1")),
    nolinks(before["z.html"]), "a page whose neighbour went differs in its links alone");
  // A symbolic link planted where the index goes is refused, and its target
  // is left alone.
  fs.writeFileSync(path.join(work, "victim"), "victim\n");
  fs.copyFileSync(path.join(work, "site", "index.html"), path.join(work, "index.keep"));
  fs.rmSync(path.join(work, "site", "index.html"));
  fs.symlinkSync("../victim", path.join(work, "site", "index.html"));
  assert.equal(site("site").status, 2);
  assert.equal(fs.readFileSync(path.join(work, "victim"), "utf8"), "victim\n");
  fs.rmSync(path.join(work, "site", "index.html"));
  site("site");

  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await open(page, "site/index.html");
  const table = () => page.$$eval("#reviews tbody tr", (trs) =>
    trs.filter((tr) => !tr.hidden).map((tr) => Array.from(tr.cells).map((td) => td.textContent)));
  let rows = await table();
  assert.deepEqual(rows.map((x) => x[0]),
    ["Alpha", "Beta", "Newcomer", "can't be read: not a regular file",
     "Zeta ⚠Warning: offset 14: the capitals colour is black: what it colours can't be seen"]);
  assert.deepEqual(rows[1].slice(1), ["Critic", "9", "7.5", "9", "10", "6", "8.5", "b c<&>/deep"]);
  assert.match(await page.$eval("#summary", (p) => p.textContent), /1 with warnings/);
  assert.equal(await page.$eval("h1", (h) => h.textContent), "Reviews");
  assert.ok(await page.$("main"));
  assert.match(await page.$eval("meta[name=viewport]", (m) => m.content), /width=device-width/);
  // Sorted from the keyboard; the sort is in the address, and Back keeps it.
  await page.focus("#reviews thead th:nth-child(3) button");  // Graphics
  const sorted = (hash, order) => page.waitForFunction((hash, order) =>
    location.hash === hash &&
    document.querySelector("th[data-key=graphics]").getAttribute("aria-sort") === order,
  {}, hash, order);
  // A rating's first press puts the best first, the next the worst.
  const games = (rs) => rs.map((x) => x[0].split(" ")[0]).filter((g) => g !== "can't");
  for (const [hash, order, want] of [
    ["#sort=-graphics", "descending", ["Beta", "Newcomer", "Alpha", "Zeta"]],
    ["#sort=graphics", "ascending", ["Zeta", "Alpha", "Newcomer", "Beta"]],
    ["#sort=-graphics", "descending", ["Beta", "Newcomer", "Alpha", "Zeta"]],
  ]) {
    await page.keyboard.press("Enter");
    await sorted(hash, order);
    assert.deepEqual(games(await table()), want, hash);
  }
  assert.equal(await page.evaluate(() => location.hash), "#sort=-graphics");
  await Promise.all([page.waitForNavigation(), page.click("#reviews a[href='new.html']")]);
  // A review's page links the index, its neighbours and its file.
  const nav = await page.$$eval("nav a", (as) => as.map((a) => [a.textContent, a.getAttribute("href")]));
  assert.deepEqual(nav, [["Index", "index.html"], ["Previous: Beta", "b_c____deep.html"],
                         ["Next: Zeta", "z.html"], ["Download the review file", "new.dat"]]);
  assert.equal(fs.readFileSync(path.join(work, "site", "new.dat"), "latin1"),
    header(7, "Newcomer").toString("latin1"));
  await back(page);
  await sorted("#sort=-graphics", "descending");
  assert.deepEqual(games(await table()), ["Beta", "Newcomer", "Alpha", "Zeta"], "the sort after Back");
  // The search: by game, by reviewer, by a word of the text. Its words
  // load as they are typed, only those of the letters typed.
  const loaded = () => page.$$eval("script[src^=search-]", (all) => all.map((s) => s.getAttribute("src")));
  assert.deepEqual(await loaded(), []);
  await page.type("#search", "zet");
  await searched(page);
  assert.deepEqual(games(await table()), ["Zeta"]);
  assert.deepEqual(await loaded(), ["search-z.js", "search-z-e.js"]);
  // The search is in the address with the sort (once the typing settles),
  // and comes back with it.
  await page.waitForFunction(() => location.hash === "#q=zet&sort=-graphics", { timeout: 3000 });
  // A long search, of more keystrokes than WebKit lets a page replace its
  // address in ten seconds: the address ends with what was typed.
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press("x");
    await page.keyboard.press("Backspace");
  }
  await page.waitForFunction(() => location.hash === "#q=zet&sort=-graphics", { timeout: 3000 });
  assert.deepEqual(games(await table()), ["Zeta"]);
  await open(page, "site/z.html");
  // Drawn by the script and the glyphs the site's pages share.
  assert.equal(await pngmatch(page, path.join(disk, "z", "Review.Dat"), ""), 1, "a site's page");
  await back(page);
  await sorted("#q=zet&sort=-graphics", "descending");
  assert.equal(await page.$eval("#search", (s) => s.value), "zet");
  assert.deepEqual(games(await table()), ["Zeta"], "the search after Back");
  await open(page, "site/index.html", "#q=" + encodeURIComponent("new comer"));
  assert.equal(await page.$eval("#search", (s) => s.value), "new comer");
  // An address that can't be read is as none: every review shown, sorting alive.
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await open(page, "site/index.html", "#q=%");
  assert.equal(games(await table()).length, 4);
  await page.click("#reviews thead th:nth-child(3) button");
  await sorted("#sort=-graphics", "descending");
  assert.deepEqual(errors, []);
  // On a phone, a card for each review, nothing off the screen's side.
  await page.setViewport({ width: 390, height: 844 });
  await open(page, "site/index.html");
  const cards = await page.evaluate(() => ({
    width: document.documentElement.scrollWidth,
    widest: Math.max(...Array.from(document.querySelectorAll("#reviews tr"), (tr) => tr.getBoundingClientRect().right)),
    overall: getComputedStyle(document.querySelector("#reviews tbody tr td:nth-child(8)"), "::before").content,
  }));
  assert.ok(cards.width <= 390 && cards.widest <= 390, JSON.stringify(cards));
  assert.equal(cards.overall, '"Overall "');
  await page.$eval("#search", (s) => { s.value = ""; });
  await page.type("#search", "lantern");
  await searched(page);
  assert.equal((await table()).length, 4, "every readable review has the word");
  await page.$eval("#search", (s) => { s.value = ""; });
  await page.type("#search", "nothing-like-it");
  await searched(page);
  assert.equal((await table()).length, 0);
  // And none of the cards it hides is on the screen.
  assert.equal(await page.$$eval("#reviews tbody tr", (trs) =>
    trs.filter((tr) => tr.getClientRects().length > 0).length), 0, "hidden cards are not shown");
  await page.close();
});

test("an index in pages: each page's rows, the rest drawn as site draws them, search and sort over all", async () => {
  const shelf = path.join(work, "paged");
  fs.rmSync(shelf, { recursive: true, force: true });
  fs.rmSync(path.join(work, "pagedsite"), { recursive: true, force: true });
  // Eight reviews, one of them with a warning, and a file that can't be read.
  const reviewers = ["Ann", "Bob", "Cy", "Dee", "Eve", "Flo", "Gus", "Hal"];
  for (let i = 1; i <= 8; i++) {
    fs.mkdirSync(path.join(shelf, "r" + i), { recursive: true });
    const colours = i === 5 ? "0007140310" : "1507140310";
    fs.writeFileSync(path.join(shelf, "r" + i, "REVIEW.DAT"), Buffer.from(
      `0${i}7.50910 68.5${colours}${reviewers[i - 1]}\x13Game ${i}\x13word${i} shared\r\n`, "latin1"));
  }
  fs.mkdirSync(path.join(shelf, "r3b"));
  execSync("mkfifo " + JSON.stringify(path.join(shelf, "r3b", "REVIEW.DAT")));
  try {
    psri("site", "paged", "-o", "pagedsite", "--index-rows", "3", "--warnings");
  } catch (e) {
    assert.equal(e.status, 1, "one file can't be read");
  }
  const names = ["index.html", "index-2.html", "index-3.html"];
  const statics = names.map((f) => fs.readFileSync(path.join(work, "pagedsite", f), "utf8"));
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  // Each page's own rows, as a browser without scripts shows them.
  const parsed = await page.evaluate((htmls) => htmls.map((html) =>
    Array.from(new DOMParser().parseFromString(html, "text/html")
      .querySelectorAll("#reviews tbody tr"), (tr) => tr.outerHTML)), statics);
  assert.deepEqual(parsed.map((rows) => rows.length), [3, 3, 3]);
  const games = () => page.$$eval("#reviews tbody tr", (trs) => trs.map((tr) => tr.cells[0].textContent.split(" ").slice(0, 2).join(" ")));
  // In the window, the next pages' rows come as the reader nears them:
  // drawn by the script as the pages have them.
  for (const [k, name] of names.entries()) {
    await open(page, "pagedsite/" + name);
    await page.waitForFunction((n) => document.querySelectorAll("#reviews tbody tr").length === n,
      {}, 9 - 3 * k);
    const rows = await page.$$eval("#reviews tbody tr", (trs) => trs.map((tr) => tr.outerHTML));
    assert.deepEqual(rows, parsed.slice(k).flat(), name);
    const links = await page.$$eval("#pages a", (as) => as.map((a) => a.getAttribute("href")));
    assert.deepEqual(links.filter((l) => l === null).length, 1, "the page itself is no link");
    assert.ok(links.includes("index-3.html") || name === "index-3.html", name);
  }
  assert.match(statics[1], /<title>Reviews, page 2 of 3<\/title>/);
  assert.deepEqual(await games(), ["Game 6", "Game 7", "Game 8"]);
  // From the last page, a search and a sort cover every page's rows, and
  // the links to the pages are hidden meanwhile.
  await page.type("#search", "shared");
  await searched(page);
  assert.equal(await page.$eval("#found", (f) => f.textContent), "8 of 9 shown");
  assert.ok(await page.$eval("#pages", (p) => p.hidden));
  await page.$eval("#search", (s) => { s.value = ""; });
  await page.type("#search", "gus 7");
  await searched(page);
  assert.deepEqual(await games(), ["Game 7"]);
  await page.$eval("#search", (s) => { s.value = ""; });
  await page.type("#search", "word5");
  await searched(page);
  assert.deepEqual(await games(), ["Game 5"]);
  assert.match(await page.$eval("#reviews tbody tr .warn", (w) => w.title), /capitals colour is black/);
  await open(page, "pagedsite/index-3.html", "#sort=-graphics");
  await page.waitForFunction(() => document.querySelector("th[data-key=graphics]").getAttribute("aria-sort") === "descending");
  assert.deepEqual((await games()).slice(0, 3), ["Game 8", "Game 7", "Game 6"]);
  assert.equal((await games()).length, 9);
  // Every row drawn, the page as long as it needs; back to the page's own.
  await open(page, "pagedsite/index-2.html");
  await page.waitForFunction(() => document.querySelectorAll("#reviews tbody tr").length === 6);
  assert.deepEqual((await games()).slice(0, 3), ["can't be", "Game 4", "Game 5"]);
  assert.equal(await page.$eval("#pages", (p) => p.hidden), false);
  await page.close();
});

// Of thousands of reviews, a search loads the names of all and the file of
// only the rows it shows; without the names, the files of every row, for
// the same result. A file that is no review gets no row, so that the rows'
// numbers jump it.
test("an index of thousands: a search loads the names and only the rows it shows", async () => {
  const shelf = path.join(work, "many");
  fs.rmSync(shelf, { recursive: true, force: true });
  fs.rmSync(path.join(work, "manysite"), { recursive: true, force: true });
  for (let i = 0; i < 2100; i++) {
    const folder = path.join(shelf, "r" + String(i).padStart(4, "0"));
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "REVIEW.DAT"), i === 1000 ? "just text\n" : Buffer.from(
      `087.50910 68.51507140310Critic\x13Game ${i}\x13${i === 2050 ? "needle" : "word"} shared\r\n`,
      "latin1"));
  }
  try {
    psri("site", "many", "-o", "manysite");
  } catch (e) {
    assert.equal(e.status, 1, "one file is no review");
  }
  const page = await browser.newPage();
  const loaded = () => page.$$eval("script[src]", (all) => all.map((s) => s.getAttribute("src")).sort());
  for (const [names, files] of [[true, ["names.js", "rows-2.js", "search-n-e.js", "search-n.js"]],
                                [false, ["names.js", "rows-1.js", "rows-2.js", "search-n-e.js", "search-n.js"]]]) {
    if (!names) fs.rmSync(path.join(work, "manysite", "names.js"));
    await open(page, "manysite/index-2.html");
    assert.deepEqual(await loaded(), []);
    await page.type("#search", "needle");
    await searched(page);
    const rows = await page.$$eval("#reviews tbody tr", (trs) => trs.map((tr) => tr.cells[0].textContent));
    assert.deepEqual(rows, ["Game 2050"], "names.js " + names);
    assert.equal(await page.$eval("#found", (f) => f.textContent), "1 of 2099 shown");
    assert.deepEqual(await loaded(), files, "names.js " + names);
    // A name, beyond the row that isn't there; and with a word of nearly
    // every text, whose reviews come as a set.
    for (const [typed, games] of [["2050", [2050]], ["word 205", [205, 1205, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 2058, 2059]]]) {
      await page.$eval("#search", (s) => { s.value = ""; });
      await page.type("#search", typed);
      await searched(page);
      assert.deepEqual(await page.$$eval("#reviews tbody tr", (trs) => trs.map((tr) => tr.cells[0].textContent)),
        games.map((g) => "Game " + g), typed + ", names.js " + names);
    }
  }
  await page.close();
});

test("a review in another code page: its letters on the page, in the index and its search", async () => {
  const shelf = path.join(work, "shelf");
  fs.rmSync(shelf, { recursive: true, force: true });
  fs.rmSync(path.join(work, "cpsite"), { recursive: true, force: true });
  for (const d of ["cz", "ru"]) fs.mkdirSync(path.join(shelf, d), { recursive: true });
  const source = (codepage, game, text) =>
    psri("new", "--codepage", codepage, game).replace(/\n\n[^]*$/, "\n\n") + text + "\n";
  fs.writeFileSync(path.join(work, "cz.txt"), source("852", "Výběr her", "Příběh o rytíři.")
    .replace(/^reviewer: .*$/m, "reviewer: Jan Novák"));
  fs.writeFileSync(path.join(work, "ru.txt"), source("866", "Ключ", "Храбрый рыцарь ищет ключ."));
  // A folder as deep as a disk image's on a CD's.
  const deep = "shelf/ru/covercd.iso.d/MAGS/ISSUE05.IMG/GAMES/DINODASH";
  fs.mkdirSync(path.join(work, deep), { recursive: true });
  psri("pack", "cz.txt", "-o", "shelf/cz/REVIEW.DAT");
  psri("pack", "ru.txt", "-o", deep + "/REVIEW.DAT");
  psri("site", "shelf", "-o", "cpsite", "--codepage", "cz/*=852", "--codepage", "ru/*=866");
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844 });
  await open(page, "cpsite/cz.html");
  assert.equal(await page.title(), "Výběr her - Reviews");
  assert.match(await page.$eval(".rows", (r) => r.textContent), /Příběh o rytíři\./);
  // A screen reader reads the text in its language, the page's own in English.
  assert.equal(await page.$eval(".rows", (r) => r.lang), "cs");
  // On a desktop each name keeps to one line, beside its picture; on a
  // phone a long folder wraps inside its card.
  await page.setViewport({ width: 1280, height: 800 });
  await open(page, "cpsite/index.html");
  const lines = await page.$$eval("#reviews tbody tr td:nth-child(-n+2)", (tds) => tds.map((td) => {
    const tops = new Set();
    const walk = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
    for (let t = walk.nextNode(); t; t = walk.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(t);
      for (const r of range.getClientRects()) tops.add(Math.round(r.top));
    }
    return td.textContent + ": " + tops.size;
  }));
  assert.deepEqual(lines, ["Výběr her: 1", "Jan Novák: 1", "Ключ: 1", "Your Name: 1"]);
  await page.setViewport({ width: 390, height: 844 });
  await open(page, "cpsite/index.html");
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 390,
    "a deep folder stays inside its card");
  const shown = () => page.$$eval("#reviews tbody tr", (trs) =>
    trs.filter((tr) => !tr.hidden).map((tr) => tr.cells[0].textContent));
  assert.deepEqual(await shown(), ["Výběr her", "Ключ"]);
  for (const [typed, want] of [["vyber", ["Výběr her"]], ["PŘÍBĚH", ["Výběr her"]],
                               ["rytiri", ["Výběr her"]], ["храбрый", ["Ключ"]]]) {
    await page.$eval("#search", (s) => { s.value = ""; });
    await page.type("#search", typed);
    await searched(page);
    assert.deepEqual(await shown(), want, typed);
  }
  await page.close();
});

test("html-validate finds no error in the index, a site's page and a render page", () => {
  if (engine !== engines[0]) return;  // the files are the same for both engines
  const validate = path.join(path.dirname(axepath), "..", ".bin", "html-validate");
  try {
    execFileSync(validate, ["site/index.html", "pagedsite/index-2.html", "site/a.html", "page.html", "full.html"],
                 { cwd: work, encoding: "utf8" });
  } catch (e) {
    assert.fail(e.stdout + e.stderr);
  }
});

test("axe-core finds no serious or critical violation", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  for (const file of ["site/index.html", "pagedsite/index-2.html", "site/a.html", "page.html"]) {
    await open(page, file);
    await page.addScriptTag({ path: axepath });
    const violations = await page.evaluate(async () => (await axe.run()).violations);
    const serious = violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      // The screen's colours are the review's own look.
      .map((v) => ({ ...v, nodes: v.id === "color-contrast"
        ? v.nodes.filter((n) => !n.target.some((t) => String(t).startsWith("#window"))) : v.nodes }))
      .filter((v) => v.nodes.length > 0);
    assert.deepEqual(serious.map((v) => v.id + ": " + v.nodes.map((n) => n.target).join(", ")), [], file);
  }
  await page.close();
});
}

for (const engine of engines) {
  describe(engine, () => {
    before(async () => { browser = await launch(engine); });
    after(async () => { await browser?.close(); browser = null; });
    tests(engine);
  });
}
