// SPDX-License-Identifier: MIT
// Writing the tool's output files whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace psri::tool {

// Writes bytes to path through a temporary file in the same folder and a
// rename, so that path is either left as it was or holds all of bytes.
[[nodiscard]] bool writefile(const std::string& path, std::string_view bytes, std::string& why);

}  // namespace psri::tool
