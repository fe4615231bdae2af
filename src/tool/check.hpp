// SPDX-License-Identifier: MIT
// psri-tool check: explains a review file field by field and warns about
// what a reader of the screen would not see as meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace psri::tool {

struct CheckReport {
  std::string listing;                // the fields with their offsets, bytes and values
  std::vector<std::string> warnings;  // empty for a clean file
};

[[nodiscard]] CheckReport check(std::string_view file);

}  // namespace psri::tool
