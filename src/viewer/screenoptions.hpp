// SPDX-License-Identifier: MIT
// What the review screen asks of a terminal, for psri and for psri-tool
// view alike: the text window as the region that scrolls, and the rating
// bars' shapes where there is no colour. view, a screen among the user's
// others, also takes the alternate screen and the wheel's keys.
#pragma once

#include "screen/panels.hpp"
#include "terminal/terminal.hpp"
#include "viewer/session.hpp"

namespace psri {

[[nodiscard]] inline Terminal::Options screenoptions(bool alternate) noexcept {
  Terminal::Options options;
  options.scrolltop = kWindowTop;
  options.scrollbottom = kWindowBottom;
  options.alternatescreen = alternate;
  options.wheelkeys = alternate;
  options.nocolor = ratingshapes;
  return options;
}

}  // namespace psri
