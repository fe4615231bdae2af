// SPDX-License-Identifier: MIT
// What a key costs in the scrolling page, in headless Chromium: the script's
// time for a keydown that moves the view (drawing the window and the meter),
// for one that moves nothing, and the time until the next frame; and the
// page's weight. The page is the largest text the format holds.
//   node bench/web_keys.mjs BUILD [PRESSES]
// puppeteer-core comes from the web tests' folder (BUILD/web-tests).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const build = path.resolve(process.argv[2] ?? "build");
const presses = Number(process.argv[3] ?? 400);
const require = createRequire(path.join(build, "web-tests", "package.json"));
const puppeteer = require("puppeteer-core");
const tool = path.join(build, "psri-tool");
const here = path.dirname(new URL(import.meta.url).pathname);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "psri-keys-"));
try {
  const sample = fs.readFileSync(path.join(here, "..", "examples", "sample-review.txt"), "latin1");
  const split = sample.indexOf("\n\n") + 2;
  let lines = [];
  while (lines.length < 105) lines = lines.concat(sample.slice(split).trimEnd().split("\n"));
  fs.writeFileSync(path.join(work, "full.txt"), sample.slice(0, split) + lines.slice(0, 105).join("\n") + "\n", "latin1");
  execFileSync(tool, ["pack", "full.txt", "-o", "FULL.DAT"], { cwd: work });
  execFileSync(tool, ["render", "FULL.DAT", "--html", "full.html"], { cwd: work });
  const weight = fs.statSync(path.join(work, "full.html")).size;

  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars"],
    headless: true,
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto("file://" + path.join(work, "full.html"));
  const figures = await page.evaluate(async (presses) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const press = (key) => {
      const t = performance.now();
      document.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
      return performance.now() - t;
    };
    const median = (a) => a.sort((x, y) => x - y)[Math.floor(a.length / 2)];
    const p95 = (a) => a.sort((x, y) => x - y)[Math.floor(a.length * 0.95)];
    const moving = [], still = [], toframe = [];
    for (let i = 0; i < presses; i++) {
      await frame();
      const t = performance.now();
      moving.push(press(i % 2 ? "ArrowUp" : "ArrowDown"));
      await frame();
      toframe.push(performance.now() - t);
    }
    press("Home");
    for (let i = 0; i < presses; i++) still.push(press("ArrowUp"));
    return { moving: [median(moving), p95(moving)], still: [median(still), p95(still)],
             toframe: [median(toframe), p95(toframe)] };
  }, presses);
  await browser.close();
  const ms = ([m, p]) => `${m.toFixed(3)} ms (95th percentile ${p.toFixed(3)} ms)`;
  console.log(`page weight:                       ${weight} bytes`);
  console.log(`script for a key that moves:       ${ms(figures.moving)}`);
  console.log(`script for a key that moves nothing: ${ms(figures.still)}`);
  console.log(`from the key to the next frame:    ${ms(figures.toframe)}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
