// SPDX-License-Identifier: MIT
// psri-tool check: explains a review file field by field and warns about
// what a reader of the screen would not see as meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tool/review.hpp"

namespace psri::tool {

struct CheckReport {
  std::string listing;                // the fields with their offsets, bytes and values
  std::vector<std::string> warnings;  // empty for a clean file
  std::string json;                   // the same as one JSON document, on one line
};

// name is the file's name as given, for the JSON document.
[[nodiscard]] CheckReport check(const Review& review, std::string_view name = "");
// The same for a review file's bytes.
[[nodiscard]] CheckReport check(std::string_view file);

}  // namespace psri::tool
