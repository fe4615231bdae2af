// SPDX-License-Identifier: MIT
// What a key costs in the scrolling page, in headless Chromium: from real
// key events (through the DevTools protocol's input) to the frame that shows
// them, as Chromium's trace measures it (EventLatency of each key press),
// against a plain <pre> page of the same text that the browser scrolls
// itself; the script's time for a keydown that moves the view (drawing what
// came in and the meter), for one that moves nothing; and the page's
// weight. The page is the largest text the format holds.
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

  // The median time from a key press to its frame, over real key events.
  const latency = async (file, ready) => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto("file://" + path.join(work, file));
    await page.waitForSelector(ready);
    const trace = path.join(work, file + ".trace.json");
    await page.tracing.start({ path: trace, categories: ["latencyInfo", "benchmark", "input", "cc"] });
    for (let i = 0; i < 80; i++) {
      await page.keyboard.press(Math.floor(i / 10) % 2 ? "ArrowUp" : "ArrowDown");
      await new Promise((r) => setTimeout(r, 40));
    }
    await page.tracing.stop();
    await page.close();
    const events = JSON.parse(fs.readFileSync(trace, "utf8")).traceEvents;
    const begun = new Map(), took = [];
    for (const e of events) {
      if (e.name !== "EventLatency") continue;
      if (e.ph === "b" && e.args?.event_latency?.event_type === "KEY_PRESSED") begun.set(e.id2?.local, e.ts);
      if (e.ph === "e" && begun.has(e.id2?.local)) {
        took.push((e.ts - begun.get(e.id2.local)) / 1000);
        begun.delete(e.id2.local);
      }
    }
    took.sort((a, b) => a - b);
    return took.length ? took[Math.floor(took.length / 2)] : NaN;
  };
  const ours = await latency("full.html", "#screen.drawn");
  const plain = await latency("pre.html", "pre");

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
  console.log(`script for a key that moves:       ${ms(figures.moving)}`);
  console.log(`script for a key that moves nothing: ${ms(figures.still)}`);
  console.log(`from the key to the next frame:    ${ms(figures.toframe)}`);
  console.log(`key to presented frame (trace):    ${ours.toFixed(2)} ms, the <pre> page's ${plain.toFixed(2)} ms, ` +
              `${(ours / plain).toFixed(2)}x`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
