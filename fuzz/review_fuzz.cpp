// SPDX-License-Identifier: MIT
// Fuzzes the review file's reader and formatter together, then scrolls the
// result through the key loop, all on the emulated screen.
#include <cstddef>
#include <cstdint>

#include "platform/files.hpp"
#include "viewer/session.hpp"

namespace {
psri::Review review;
psri::View view;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  review = psri::Review{};
  view = psri::View{};
  const std::int16_t h = psri::dos::openmemory({data, size});
  psri::loadreview(review, h);
  psri::dos::close(h);
  psri::drawscreen(review, view);
  psri::drawview(review, view);
  // Every place the view can reach: the first code, the last page, back up
  // a row at a time to the top, and past it.
  const std::uint8_t codes[] = {0, 81, 80, 72, 72, 73, 72, 80, 80};
  for (std::uint8_t c : codes) {
    psri::applykey(review, view, c);
    psri::drawview(review, view);
  }
  for (int i = 0; i < psri::kMaxRows; ++i) {
    psri::applykey(review, view, 80);
    psri::drawview(review, view);
  }
  psri::applykey(review, view, 27);
  return 0;
}
