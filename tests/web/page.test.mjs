// SPDX-License-Identifier: MIT
// psri-tool's web pages in headless Chromium: the scrolling page against the
// tool's own text of each view, its picture against the PNG, and the site.
//   PSRI_TOOL=build/psri-tool PSRI_FIXTURES=tests/web/fixtures node --test tests/web/page.test.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, execSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const tool = process.env.PSRI_TOOL;
const examples = process.env.PSRI_EXAMPLES;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "psri-web-"));
let browser;

function psri(...args) {
  return execFileSync(tool, args, { cwd: work, encoding: "utf8" });
}

// The screen's 25 lines as render --ansi gives them, without the colours.
function ansitext(file, ...args) {
  return psri("render", file, "--ansi", "--colors=truecolor", ...args)
    .replace(/\x1b\[[0-9;]*m/g, "")
    .split("\n")
    .slice(0, 25);
}

async function open(page, file, hash = "") {
  await page.goto("file://" + path.join(work, file) + hash);
}

async function screentext(page) {
  const text = await page.$eval("pre.screen", (pre) => pre.innerText);
  return text.split("\n").slice(0, 25);
}

before(async () => {
  const chromium = execSync("command -v chromium || command -v chromium-browser", {
    encoding: "utf8",
    shell: "/bin/sh",
  }).trim();
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars",
  ];
  // The sandbox can't start as root; for anyone else it stays on.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath: chromium,
    args,
    headless: true,
    userDataDir: path.join(work, "profile"),
  });
  fs.copyFileSync(path.join(examples, "REVIEW.DAT"), path.join(work, "REVIEW.DAT"));
  psri("render", "REVIEW.DAT", "--html", "page.html");
  // A text shorter than the window: after the first key it sits at the
  // window's bottom.
  fs.writeFileSync(path.join(work, "short.txt"),
    "graphics: 8\nmusic: 7\nplayability: 9\nscrolling: 10\nsound: 6\noverall: 5\n" +
    "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\nmeter: yellow on blue\n" +
    "reviewer: Tester\ngame: Short <&> Game\n\nOne row.\nTwo rows.\nThree rows.\n");
  psri("render", "short.txt", "--html", "short.html");
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test("keys scroll the page as the viewer's keys scroll it", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 400 });
  await open(page, "page.html");
  assert.deepEqual(await screentext(page), ansitext("REVIEW.DAT"), "the first view");
  assert.equal(await page.title(), "Sample Quest - psri");
  const last = 105;  // --row clamps as the keys clamp: this is the last page
  const steps = [
    ["ArrowDown", 1], ["ArrowDown", 2], ["P", 3], ["ArrowUp", 2], ["H", 1],
    ["PageDown", last], ["ArrowDown", last], ["ArrowUp", "last-1"], ["PageUp", 0],
    ["ArrowUp", 0], ["Q", last], ["I", 0], ["p", 0], ["h", 0],
  ];
  const lastrow = psri("check", "--json", "REVIEW.DAT");
  const rows = JSON.parse(lastrow).text.rows;
  for (const [key, row] of steps) {
    await page.keyboard.press(key);
    const n = row === "last-1" ? rows - 19 - 1 : row === last ? rows - 19 : row;
    assert.deepEqual(await screentext(page), ansitext("REVIEW.DAT", "--row", String(n)), key);
    assert.equal(new URL(page.url()).hash, "#row=" + n, "the address follows the keys");
  }
  await page.mouse.move(300, 200);
  await page.mouse.wheel({ deltaY: 120 });
  await page.mouse.wheel({ deltaY: 120 });
  await page.mouse.wheel({ deltaY: -120 });
  assert.deepEqual(await screentext(page), ansitext("REVIEW.DAT", "--row", "1"), "the wheel");
  // A swipe up by three rows' height moves three rows down.
  await page.setViewport({ width: 720, height: 400, hasTouch: true });
  await page.touchscreen.touchStart(300, 300);
  await page.touchscreen.touchMove(300, 300 - 48);
  await page.touchscreen.touchEnd();
  assert.deepEqual(await screentext(page), ansitext("REVIEW.DAT", "--row", "4"), "a swipe");
  await page.close();
});

test("#row=N opens the page at row N, clamped as the keys clamp", async () => {
  const page = await browser.newPage();
  for (const [hash, row] of [["#row=20", "20"], ["#row=0", "0"], ["#row=999", "105"],
                             ["#row=-5", "0"]]) {
    await open(page, "page.html", hash);
    assert.deepEqual(await screentext(page), ansitext("REVIEW.DAT", "--row", row), hash);
  }
  // A short text: the first view from the top, then the bottom of the window.
  await open(page, "short.html");
  assert.deepEqual(await screentext(page), ansitext("short.txt"), "short, first view");
  assert.equal(await page.title(), "Short <&> Game - psri");
  await page.keyboard.press("ArrowDown");
  assert.deepEqual(await screentext(page), ansitext("short.txt", "--row", "0"), "short, a key");
  await open(page, "short.html", "#row=3");
  assert.deepEqual(await screentext(page), ansitext("short.txt", "--row", "3"), "short, a link");
  await page.close();
});

test("the page is text a reader can find, copy and have read aloud", async () => {
  const page = await browser.newPage();
  await open(page, "page.html");
  const label = await page.$eval("pre.screen", (pre) => pre.getAttribute("aria-label"));
  assert.match(label, /Sample Quest/);
  const found = await page.evaluate(() => window.find("Demo Critic"));
  assert.equal(found, true);
  const lines = await screentext(page);
  assert.equal(lines.length, 25);
  assert.ok(lines.every((l) => [...l].length === 80), "every line 80 characters");
  await page.close();
});

// Cells that show only a colour (blanks and full blocks) are compared at
// their centres, picture against picture, whatever font the browser uses.
test("the page looks like the PNG, on the first screen and scrolled", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 400 });
  for (const row of ["", "20"]) {
    const png = "shot" + row + ".png";
    psri("render", "REVIEW.DAT", "--png", png, ...(row ? ["--row", row] : []));
    await open(page, "page.html", row ? "#row=" + row : "");
    const shot = await page.screenshot({ clip: { x: 0, y: 0, width: 720, height: 400 } });
    const text = ansitext("REVIEW.DAT", ...(row ? ["--row", row] : []));
    const points = [];
    text.forEach((line, y) => [...line].forEach((ch, x) => {
      if (ch === " " || ch === "█") points.push([x * 9 + 4, y * 16 + 8]);
    }));
    const pixels = await page.evaluate(async (a, b, points) => {
      const read = async (data) => {
        const img = new Image();
        img.src = "data:image/png;base64," + data;
        await img.decode();
        const c = document.createElement("canvas");
        c.width = img.width;
        c.height = img.height;
        const g = c.getContext("2d");
        g.drawImage(img, 0, 0);
        return points.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3)));
      };
      return [await read(a), await read(b)];
    }, Buffer.from(shot).toString("base64"),
       fs.readFileSync(path.join(work, png)).toString("base64"), points);
    assert.ok(points.length > 500);
    for (let i = 0; i < points.length; i++) {
      assert.deepEqual(pixels[0][i], pixels[1][i], `row ${row || "first"}, pixel ${points[i]}`);
    }
  }
  await page.close();
});

test("the site lists every review, links its page and sorts by column", async () => {
  const disk = path.join(work, "disk");
  const header = (rating, game) =>
    Buffer.from(`0${rating}7.50910 68.51507140310Critic\x13${game}\x13text\r\n`, "latin1");
  fs.mkdirSync(path.join(disk, "a"), { recursive: true });
  fs.mkdirSync(path.join(disk, "b c<&>", "deep"), { recursive: true });
  fs.mkdirSync(path.join(disk, "z"), { recursive: true });
  fs.writeFileSync(path.join(disk, "a", "REVIEW.DAT"), header(5, "Alpha"));
  fs.writeFileSync(path.join(disk, "b c<&>", "deep", "review.dat"), header(9, "Beta"));
  fs.writeFileSync(path.join(disk, "z", "Review.Dat"), header(1, "Zeta"));
  execSync("mkfifo " + JSON.stringify(path.join(disk, "a", "deep-review.dat")) +
           " && mkdir -p " + JSON.stringify(path.join(disk, "y")) +
           " && mkfifo " + JSON.stringify(path.join(disk, "y", "REVIEW.DAT")));
  let out = "";
  let status = 0;
  try {
    out = psri("site", "disk", "-o", "site");
  } catch (e) {
    status = e.status;
    out = e.stdout;
  }
  assert.equal(status, 1, "one file can't be read");
  assert.match(out, /^psri-tool: site: 3 reviews written to site\/index.html, 1 unreadable\n$/);
  const files = fs.readdirSync(path.join(work, "site")).sort();
  assert.deepEqual(files, [".psri-site.json", "a.html", "b_c____deep.html", "index.html", "z.html"]);

  const page = await browser.newPage();
  await open(page, "site/index.html");
  const table = () => page.$$eval("#reviews tbody tr", (trs) =>
    trs.map((tr) => Array.from(tr.cells).map((td) => td.textContent)));
  let rows = await table();
  assert.deepEqual(rows.map((r) => r[0]), ["Alpha", "Beta", "can't be read: not a regular file", "Zeta"]);
  assert.deepEqual(rows[1].slice(1), ["Critic", "9", "7.5", "9", "10", "6", "8.5", "b c<&>/deep"]);
  const links = await page.$$eval("#reviews a", (as) => as.map((a) => a.getAttribute("href")));
  assert.equal(links.length, 3);
  for (const link of links) assert.ok(files.includes(link), link);
  await page.click("#reviews thead th:nth-child(3)");  // Graphics, ascending
  rows = await table();
  const games = (rs) => rs.map((r) => r[0]).filter((g) => !g.startsWith("can't"));
  assert.deepEqual(games(rows), ["Zeta", "Alpha", "Beta"]);
  await page.click("#reviews thead th:nth-child(3)");  // and descending
  rows = await table();
  assert.deepEqual(games(rows), ["Beta", "Alpha", "Zeta"]);

  await page.click("#reviews a");
  await page.waitForSelector("pre.screen");
  assert.match((await screentext(page))[0], /Game: Beta/);
  await page.close();
});
