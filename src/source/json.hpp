// SPDX-License-Identifier: MIT
// JSON the tool writes by hand (check --json's documents, the site's
// manifest): its strings exactly as nlohmann::json writes them.
#pragma once

#include <string>
#include <string_view>

namespace psri::tool {

// The text as a JSON string with its quotes: escapes as nlohmann::json
// writes them, UTF-8 kept, bytes that are not UTF-8 as U+FFFD.
[[nodiscard]] std::string jsonstring(std::string_view text);

}  // namespace psri::tool
