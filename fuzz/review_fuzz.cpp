// SPDX-License-Identifier: MIT
// Fuzzes the review file's reader and formatter together, then scrolls the
// result through the key loop, all on the emulated screen.
#include <cstddef>
#include <cstdint>

#include "platform/files.hpp"
#include "viewer/session.hpp"

namespace {
psri::Session session;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  session = psri::Session{};
  const std::int16_t h = psri::dos::openmemory({data, size});
  psri::loadreview(session, h);
  psri::dos::close(h);
  psri::drawscreen(session);
  psri::drawview(session);
  // Every place the view can reach: the first code, the last page, back up
  // a row at a time to the top, and past it.
  const std::uint8_t codes[] = {0, 81, 80, 72, 72, 73, 72, 80, 80};
  for (std::uint8_t c : codes) {
    psri::applykey(session, c);
    psri::drawview(session);
  }
  for (int i = 0; i < psri::kMaxRows; ++i) {
    psri::applykey(session, 80);
    psri::drawview(session);
  }
  psri::applykey(session, 27);
  return 0;
}
