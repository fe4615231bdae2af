// SPDX-License-Identifier: MIT
// What a site's index costs its reader, in headless Chromium and Firefox:
// the time to the index's load event, the bytes the browser has fetched by
// then and before the first keystroke (the index, its rows' files and
// thumbnails in view), and each keystroke of a search typed into it, from
// the key's event to the frame that shows its rows: the first one, which loads
// the rows and the words it needs, and the median and interquartile range
// of the rest. ROUNDS fresh browsers each.
//   node bench/index_load.mjs BUILD SITE [WORD] [ROUNDS]   (default "space", 3)
// puppeteer-core comes from the web tests' folder (BUILD/web-tests).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execSync } from "node:child_process";
import { createRequire } from "node:module";

const build = path.resolve(process.argv[2] ?? "build");
const site = path.resolve(process.argv[3]);
const word = process.argv[4] ?? "space";
const rounds = Number(process.argv[5] ?? 3);
const require = createRequire(path.join(build, "web-tests", "package.json"));
const puppeteer = require("puppeteer-core");
const found = (command) => execSync(command, { encoding: "utf8", shell: "/bin/sh" }).trim();

async function launch(engine, profile) {
  if (engine === "firefox") {
    return puppeteer.launch({
      browser: "firefox", headless: true, userDataDir: profile,
      executablePath: found("command -v firefox-esr || command -v firefox"),
    });
  }
  return puppeteer.launch({
    executablePath: found("command -v chromium"), headless: true, userDataDir: profile,
    args: ["--headless", "--disable-gpu", "--no-sandbox", "--no-first-run"],
  });
}

// The bytes of the files the page has loaded so far: the page itself and
// every resource it asked for, as they lie in the site's folder.
const fetched = (page) => page.evaluate(() =>
  [location.href].concat(performance.getEntriesByType("resource").map((e) => e.name)))
  .then((urls) => urls.reduce((sum, url) => {
    try {
      return sum + fs.statSync(decodeURIComponent(new URL(url).pathname)).size;
    } catch {
      return sum;
    }
  }, 0));

const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b), q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
  return { median: q(0.5), iqr: [q(0.25), q(0.75)] };
};

const work = fs.mkdtempSync(path.join(os.tmpdir(), "psri-index-"));
try {
  console.log("engine    load event  fetched at load  before a key  first key  later keys: median (IQR)");
  for (const engine of ["chromium", "firefox"]) {
    const loads = [], atload = [], beforekey = [], firsts = [], laters = [];
    for (let r = 0; r < rounds; r++) {
      const browser = await launch(engine, path.join(work, engine + r));
      const page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 800 });
      await page.goto("file://" + path.join(site, "index.html"), { waitUntil: "load", timeout: 600000 });
      loads.push(await page.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd));
      atload.push(await fetched(page));
      await new Promise((done) => setTimeout(done, 1000));
      beforekey.push(await fetched(page));
      await page.focus("#search");
      // From the key as the page gets it (its event's time: the driver's
      // own delay before it, 65 ms in Firefox for a page's first key, is
      // no reader's) to the frame after the rows are drawn.
      await page.evaluate(() => document.addEventListener("keydown", (e) => { window.keyAt = e.timeStamp; }, true));
      for (let k = 0; k < word.length; k++) {
        await page.keyboard.press(word[k]);
        await page.waitForFunction(() => !document.getElementById("reviews").hasAttribute("aria-busy"),
          { timeout: 600000, polling: "raf" });
        const ms = await page.evaluate(() => new Promise((done) =>
          requestAnimationFrame(() => done(performance.now() - window.keyAt))));
        (k === 0 ? firsts : laters).push(ms);
        if (process.env.PSRI_KEYS) console.log(engine, word[k], ms.toFixed(0));
      }
      await browser.close();
    }
    const ms = (x) => x.toFixed(0) + " ms";
    const mb = (x) => (x / 1e6).toFixed(2) + " MB";
    const later = median(laters);
    console.log(engine.padEnd(10) + ms(median(loads).median).padStart(10) + mb(median(atload).median).padStart(17) +
                mb(median(beforekey).median).padStart(14) + ms(median(firsts).median).padStart(11) +
                ("  " + ms(later.median) + " (" + later.iqr.map((x) => x.toFixed(0)).join("–") + ")"));
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
