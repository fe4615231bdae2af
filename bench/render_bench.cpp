// SPDX-License-Identifier: MIT
// What a picture of the screen costs: the cells drawn in the VGA font as an
// image, and the PNG file render --png makes of them (drawn straight into
// its rows), for a screen full of text.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "files/files.hpp"
#include "render/formats.hpp"
#include "render/psf.hpp"
#include "render/screens.hpp"
#include "reviews.hpp"
#include "viewer/session.hpp"

namespace {

using namespace psri;

// The sample's first view, with its text's rows run on until the buffer is
// full: the window full of text, as a picture of a review mostly is.
const Console& fullscreen() {
  static Review review;
  static View view;
  static const bool loaded = [] {
    std::ifstream in(PSRI_SAMPLE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    loadreview(review, test::repeatedrows(s.str(), kMaxRows));
    drawscreen(review, view);
    drawview(review, view);
    return true;
  }();
  (void)loaded;
  return view.con;
}

const render::Font& font() {
  static render::Font f;
  static const bool read = [] {
    std::string why;
    return tool::loadfont(tool::defaultfont(), f, why);
  }();
  (void)read;
  return f;
}

void BM_Rasterize(benchmark::State& state) {
  for (auto _ : state) {
    const render::Image image = render::rasterize(fullscreen(), font(), false);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_Rasterize)->Unit(benchmark::kMillisecond);

void BM_RenderPng(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string png = render::screenpng(fullscreen(), font(), false);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderPng)->Unit(benchmark::kMillisecond);

}  // namespace
