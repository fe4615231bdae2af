// SPDX-License-Identifier: MIT
// psri-tool view: any review file or source in the viewer, following its
// file while its author writes.
#pragma once

#include <string>
#include <vector>

#include "reviewfile/reviewfile.hpp"

namespace psri::tool {

// Shows the reviews at paths (several: Tab and Shift+Tab move between
// them) in the viewer on the terminal until Esc, each in the chosen code
// page (a guess is made for each review); the exit status.
int view(const std::vector<std::string>& paths, Reading reading, const CodePageChoice& choice);

}  // namespace psri::tool
