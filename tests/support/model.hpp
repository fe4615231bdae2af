// SPDX-License-Identifier: MIT
// The viewer's run on the emulated screen, as the tests and benchmarks
// replay it: a review file loaded, its screen taken over and the first view
// drawn, then key codes applied one pass at a time, as the key loop does.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "viewer/session.hpp"

namespace psri::test {

struct Model {
  Review review;
  View view;

  // Applies codes one pass at a time; false once Esc has ended the run.
  bool keys(std::initializer_list<std::uint8_t> codes) noexcept {
    for (std::uint8_t c : codes) {
      if (!key(c)) return false;
    }
    return true;
  }
  bool key(std::uint8_t code) noexcept {
    if (applykey(review, view, code)) return false;
    drawview(review, view);
    return true;
  }
};

// The run up to its first key: loaded, drawn, waiting.
inline std::unique_ptr<Model> firstview(std::string_view file) {
  auto m = std::make_unique<Model>();
  loadreview(m->review, file);
  drawscreen(m->review, m->view);
  drawview(m->review, m->view);
  return m;
}

// The run after some codes.
inline std::unique_ptr<Model> replay(std::string_view file,
                                     std::initializer_list<std::uint8_t> codes) {
  auto m = firstview(file);
  m->keys(codes);
  return m;
}

}  // namespace psri::test
