// SPDX-License-Identifier: MIT
// The review files below a folder, as view and site both find them.
#pragma once

#include <string>
#include <vector>

namespace psri::tool {

// Whether a file name is review.dat in any spelling.
[[nodiscard]] bool reviewname(const std::string& name);

// The review files a path stands for: the path itself, or for a folder
// every file in it, at any depth, named review.dat in any case, in byte
// order of their paths. why is set when there are none.
[[nodiscard]] std::vector<std::string> reviewfiles(const std::string& path, std::string& why);

}  // namespace psri::tool
