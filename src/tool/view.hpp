// SPDX-License-Identifier: MIT
// psri-tool view: any review file or source in the viewer, following its
// file while its author writes.
#pragma once

#include <string>
#include <vector>

#include "source/reviewfile.hpp"

namespace psri::tool {

// The review files a path stands for: the path itself, or for a folder
// every file in it, at any depth, named review.dat in any case, in byte
// order of their paths. why is set when there are none.
[[nodiscard]] std::vector<std::string> reviewfiles(const std::string& path, std::string& why);

// Shows the reviews at paths (several: Tab and Shift+Tab move between
// them) in the viewer on the terminal until Esc; the exit status.
int view(const std::vector<std::string>& paths, Reading reading);

}  // namespace psri::tool
