// SPDX-License-Identifier: MIT
// A complete source to start a review from: every key with a value that
// packs and a comment saying what it is, and a first paragraph of text.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepages.hpp"

namespace psri::tool {

// The source, for a game of that name ("" for a placeholder).
[[nodiscard]] std::string newsource(std::string_view game,
                                    const codepage::CodePage& page = codepage::standard());

}  // namespace psri::tool
