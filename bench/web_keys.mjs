// SPDX-License-Identifier: MIT
// What a key costs in the scrolling page, in headless Chromium: from real
// key events (through the DevTools protocol's input) to the frame that shows
// them, as Chromium's trace measures it (EventLatency of each key press),
// against a plain <pre> page of the same text that the browser scrolls
// itself, the two interleaved, with the median and the interquartile range,
// and the renderer's main-thread time a key; the script's time for a keydown that moves the view (drawing what
// came in and the meter), for one that moves nothing; and the page's
// weight, and gzipped (as a web server sends it) a site's page, which loads
// the script, the style and the glyphs its site's pages share, against the
// <pre> page. The page is the largest text the format holds.
//   node bench/web_keys.mjs BUILD [PRESSES]
// puppeteer-core comes from the web tests' folder (BUILD/web-tests).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import zlib from "node:zlib";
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
    // Keys scroll the plain page at once, as the review page moves: no
    // animation in either.
    args: ["--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars", "--disable-smooth-scrolling"],
    headless: true,
  });
  // The same text as a plain page, scrolled by the browser's own keys.
  const text = lines.slice(0, 105).join("\n").replace(/&/g, "&amp;").replace(/</g, "&lt;");
  fs.writeFileSync(path.join(work, "pre.html"), "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">" +
    "<title>pre</title><style>body { background: #000; color: #aaa; font: 15px/16px monospace; margin: 0; }" +
    "pre { margin: 16px; }</style></head>" +
    "<body><pre>" + text + "</pre></body></html>\n", "latin1");

  // Key presses to their frames, over real key events, and the renderer's
  // main-thread time for them, from Chromium's trace: the two pages open
  // side by side and traced in turn, ten keys at a time, so that both meet
  // the machine alike.
  const open = async (file, ready) => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto("file://" + path.join(work, file));
    await page.waitForSelector(ready);
    return page;
  };
  const pages = { ours: await open("full.html", "#screen.drawn"), plain: await open("pre.html", "pre") };
  const took = { ours: [], plain: [] }, busy = { ours: 0, plain: 0 }, keys = { ours: 0, plain: 0 };
  const batch = async (name, round) => {
    const page = pages[name];
    await page.bringToFront();
    const trace = path.join(work, name + ".trace.json");
    await page.tracing.start({ path: trace, categories: ["latencyInfo", "benchmark", "input", "cc", "toplevel"] });
    for (let i = 0; i < 10; i++) {
      await page.keyboard.press(round % 2 ? "ArrowUp" : "ArrowDown");
      await new Promise((r) => setTimeout(r, 40));
    }
    await page.tracing.stop();
    const events = JSON.parse(fs.readFileSync(trace, "utf8")).traceEvents;
    const mains = new Set(events.filter((e) => e.ph === "M" && e.name === "thread_name" &&
                                                e.args?.name === "CrRendererMain").map((e) => e.pid + "/" + e.tid));
    const begun = new Map();
    for (const e of events) {
      if (e.ph === "X" && e.name === "ThreadControllerImpl::RunTask" && mains.has(e.pid + "/" + e.tid)) {
        busy[name] += (e.dur ?? 0) / 1000;
      }
      if (e.name !== "EventLatency") continue;
      if (e.ph === "b" && e.args?.event_latency?.event_type === "KEY_PRESSED") begun.set(e.id2?.local, e.ts);
      if (e.ph === "e" && begun.has(e.id2?.local)) {
        took[name].push((e.ts - begun.get(e.id2.local)) / 1000);
        begun.delete(e.id2.local);
      }
    }
    keys[name] += 10;
  };
  for (let round = 0; round < 8; round++) {
    for (const name of round % 2 ? ["plain", "ours"] : ["ours", "plain"]) await batch(name, round);
  }
  for (const p of Object.values(pages)) await p.close();
  const quantile = (a, q) => {
    const s = [...a].sort((x, y) => x - y);
    return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
  };
  const spread = (a) => `${quantile(a, 0.5).toFixed(2)} ms (IQR ${quantile(a, 0.25).toFixed(2)}-${quantile(a, 0.75).toFixed(2)})`;
  const ours = quantile(took.ours, 0.5), plain = quantile(took.plain, 0.5);

  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto("file://" + path.join(work, "full.html"));
  await page.waitForSelector("#screen.drawn");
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
  fs.mkdirSync(path.join(work, "shelf"));
  fs.copyFileSync(path.join(work, "FULL.DAT"), path.join(work, "shelf", "REVIEW.DAT"));
  execFileSync(tool, ["site", "shelf", "-o", "site"], { cwd: work });
  const gzipped = (file) => zlib.gzipSync(fs.readFileSync(path.join(work, file)), { level: 9 }).length;
  const sitepage = gzipped("site/review.html"), prepage = gzipped("pre.html");
  console.log(`a site's page, gzipped:            ${sitepage} bytes, the <pre> page's ${prepage}: ` +
    `${(sitepage / prepage).toFixed(2)}`);
  console.log(`script for a key that moves:       ${ms(figures.moving)}`);
  console.log(`script for a key that moves nothing: ${ms(figures.still)}`);
  console.log(`from the key to the next frame:    ${ms(figures.toframe)}`);
  console.log(`key to presented frame (trace, interleaved): ${spread(took.ours)}, the <pre> page's ` +
              `${spread(took.plain)}, ${(ours / plain).toFixed(2)}x`);
  const perkey = (name) => busy[name] / keys[name];
  console.log(`renderer main-thread time a key:   ${perkey("ours").toFixed(2)} ms, the <pre> page's ` +
              `${perkey("plain").toFixed(2)} ms, ${(perkey("ours") / perkey("plain")).toFixed(2)}x`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
