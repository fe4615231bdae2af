// SPDX-License-Identifier: MIT
// The viewer's costs: loading a full file, one pass of the key loop (warm,
// and after a wait), and the bytes the terminal receives for a key.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/palette.hpp"
#include "terminal/screenwriter.hpp"
#include "viewer/session.hpp"

namespace {

using namespace psri;

// The sample review for what a key costs on screen, and a review that fills
// the text buffer (the sample's text over and over) for loading.
std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& sample() {
  static const std::string file = readfile(PSRI_SAMPLE);
  return file;
}

const std::string& fullreview() {
  static const std::string file = [] {
    const std::string& s = sample();
    const std::size_t textstart = s.find("Sample Quest\x13") + 13;
    std::string f = s;
    while (f.size() < 20000) f += s.substr(textstart);
    return f;
  }();
  return file;
}

Review review;
View view;

void load(const std::string& file = sample()) {
  review = Review{};
  view = View{};
  loadreview(review, file);
}

void BM_LoadFullCapacity(benchmark::State& state) {
  for (auto _ : state) {
    const std::string& file = fullreview();
    review.revlength = 0;
    review.form = FormBuffer{};
    loadreview(review, file);
    benchmark::DoNotOptimize(review.form.storage.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fullreview().size()));
  state.counters["rows"] = static_cast<double>(review.revlength / kRowCells);
}
BENCHMARK(BM_LoadFullCapacity);

// The full review's first screen, on the emulated console and through the
// writer, with the text window as its scroll band.
void firstscreen(ScreenWriter& writer, OutputBuffer& out) {
  load(fullreview());
  drawscreen(review, view);
  drawview(review, view);
  writer.setscrollrows(kWindowTop, kWindowBottom);
  writer.invalidate();
  out.clear();
  writer.update(view.con, out);
}

// One pass: window copy and meter into the emulated screen, then the
// terminal update, alternating Down and Up so that every pass changes.
void BM_KeyLoopPass(benchmark::State& state) {
  static ScreenWriter writer(ColorMode::kTrueColor);
  static OutputBuffer out;
  firstscreen(writer, out);
  bool down = true;
  for (auto _ : state) {
    applykey(review, view, down ? 80 : 72);
    down = !down;
    drawview(review, view);
    out.clear();
    writer.update(view.con, out);
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_KeyLoopPass);

// The same pass of a Down or an Up (both codes), timed alone after the
// program has waited the argument's milliseconds, as it does for a key:
// with caches gone cold in the wait it costs several times what it does in
// the loop above.
void BM_KeyLoopPassAfterWait(benchmark::State& state) {
  static ScreenWriter writer(ColorMode::k256);
  static OutputBuffer out;
  firstscreen(writer, out);
  const auto wait = std::chrono::milliseconds(state.range(0));
  int pass = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(wait);
    const auto start = std::chrono::steady_clock::now();
    applykey(review, view, 0);
    drawview(review, view);
    applykey(review, view, (pass++ / 8) % 2 == 0 ? 80 : 72);
    drawview(review, view);
    out.clear();
    writer.update(view.con, out);
    benchmark::DoNotOptimize(out.size());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_KeyLoopPassAfterWait)
    ->Arg(0)
    ->Arg(2)
    ->Arg(60)
    ->Iterations(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The fewest bytes any writer could send to draw the cells that differ
// between two screens without scrolling: each changed glyph, the cheapest
// cursor move (3 bytes) before each run of changed cells, and for every
// change of colours along the way the shortest SGR naming only what changed.
std::size_t lowerbound(const Console& before, const Console& after, ColorMode mode) {
  // The text naming one colour, "38;2;170;85;0" or "38;5;130" or "33".
  const auto colorbytes = [&](int color) -> std::size_t {
    const auto digits = [](unsigned v) -> std::size_t { return v >= 100 ? 3 : v >= 10 ? 2 : 1; };
    if (mode == ColorMode::kTrueColor) {
      const auto c = palette::kCga[static_cast<std::size_t>(color)];
      return 5 + digits(c.r) + digits(c.g) + digits(c.b) + 2;
    }
    if (mode == ColorMode::k256)
      return 5 + digits(palette::k256OfCga[static_cast<std::size_t>(color)]);
    return 2;
  };
  const auto sgrcost = [&](std::uint8_t from, std::uint8_t to) -> std::size_t {
    std::size_t parts = 0, bytes = 3;  // ESC [ ... m
    if ((from & 15) != (to & 15)) ++parts, bytes += colorbytes(to & 15);
    if ((from & 0x70) != (to & 0x70)) ++parts, bytes += colorbytes((to >> 4) & 7);
    if ((from & 0x80) != (to & 0x80)) ++parts, bytes += 1;
    return parts == 0 ? 0 : bytes + parts - 1;
  };
  std::size_t total = 0;
  int attr = -1;
  for (int y = 1; y <= kRows; ++y) {
    bool inrun = false;
    for (int x = 1; x <= kColumns; ++x) {
      const bool changed =
          before.character(x, y) != after.character(x, y) || before.attr(x, y) != after.attr(x, y);
      if (!changed) {
        inrun = false;
        continue;
      }
      if (!inrun) total += 3;
      inrun = true;
      const std::uint8_t a = after.attr(x, y);
      if (attr >= 0) total += sgrcost(static_cast<std::uint8_t>(attr), a);
      attr = a;
      char u[4];
      total += utf8::encode(cp437::display(after.character(x, y)), u);
    }
  }
  return total;
}

// Bytes sent to the terminal for one key's two codes from the top of the
// sample text, in each colour mode, with and without the scroll region.
void terminalbytes(benchmark::State& state, std::uint8_t scancode) {
  const auto mode = static_cast<ColorMode>(state.range(0));
  const bool scrolling = state.range(1) != 0;
  static OutputBuffer out;
  std::size_t first = 0, total = 0, bound = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load();
    drawscreen(review, view);
    drawview(review, view);
    ScreenWriter writer(mode);
    if (scrolling) writer.setscrollrows(kWindowTop, kWindowBottom);
    out.clear();
    writer.update(view.con, out);
    const Console before = view.con;
    state.ResumeTiming();
    if (scancode == 0) {
      writer.invalidate();
      out.clear();
      writer.update(view.con, out);
      first = 0;
      total = out.size();
    } else {
      applykey(review, view, 0);
      drawview(review, view);
      out.clear();
      writer.update(view.con, out);
      first = out.size();
      applykey(review, view, scancode);
      drawview(review, view);
      out.clear();
      writer.update(view.con, out);
      total = first + out.size();
    }
    state.PauseTiming();
    bound = scancode == 0 ? 0 : lowerbound(before, view.con, mode);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(total);
  state.counters["first_code_bytes"] = static_cast<double>(first);
  if (bound > 0) {
    state.counters["no_scroll_minimum"] = static_cast<double>(bound);
    state.counters["ratio_to_minimum"] = static_cast<double>(total) / static_cast<double>(bound);
  }
}

void BM_TerminalBytesDown(benchmark::State& state) {
  terminalbytes(state, 80);
}
void BM_TerminalBytesPgDn(benchmark::State& state) {
  terminalbytes(state, 81);
}
void BM_TerminalBytesRepaint(benchmark::State& state) {
  terminalbytes(state, 0);
}
// Mode 0 true colour, 1 256 colours, 2 16 colours, 3 8 colours; then 0
// without the scroll region, 1 with it.
BENCHMARK(BM_TerminalBytesDown)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
BENCHMARK(BM_TerminalBytesPgDn)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
BENCHMARK(BM_TerminalBytesRepaint)->ArgsProduct({{0, 1, 2, 3}, {0}});

}  // namespace
