// SPDX-License-Identifier: MIT
// psri-tool render: the viewer's screen for a review file, drawn by the
// viewer's own screen code, as a PNG picture, an HTML page or ANSI text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"

namespace psri::tool {

// Which views of the review to draw.
struct Views {
  bool pages = false;  // every page, top to last
  int row = -1;        // the text row at the window's top; -1 for the first view
};

// The screens the viewer shows for the file's bytes: the first view (before
// any key), the view scrolled to a row, or every page.
[[nodiscard]] std::vector<Console> screens(std::string_view file, const Views& views);

// The command: psri-tool render FILE (--png F | --html F | --ansi) ...
int render(const std::vector<std::string>& args);

}  // namespace psri::tool
