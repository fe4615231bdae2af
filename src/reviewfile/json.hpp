// SPDX-License-Identifier: MIT
// JSON the tool writes by hand (check --json's documents, the site's
// manifest): its strings exactly as nlohmann::json writes them.
#pragma once

#include <string>
#include <string_view>

namespace psri::tool {

// The text as a JSON string with its quotes: escapes as nlohmann::json
// writes them, UTF-8 kept, bytes that are not UTF-8 as U+FFFD, and, beyond
// nlohmann, every character a terminal takes as a control escaped too
// (escapedcontrols).
[[nodiscard]] std::string jsonstring(std::string_view text);

// JSON text with DEL, the C1 controls, the line and paragraph separators
// and the marks that turn text's direction written as \u escapes, so that
// no name in it acts on a terminal that shows it. Only UTF-8 that
// nlohmann::json wrote is given: no such character lies inside an escape.
[[nodiscard]] std::string escapedcontrols(std::string text);

}  // namespace psri::tool
