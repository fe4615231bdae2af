// SPDX-License-Identifier: MIT
// Text that the tool shows a person: file names and bytes from a file or a
// source, made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace psri::tool {

// The text with every character that a terminal would act on written out
// instead: C0 controls and DEL as \xHH, C1 controls and the characters that
// reorder text (bidirectional overrides and isolates) as U+HHHH, and bytes
// that are not UTF-8 as \xHH. Everything else, other UTF-8 included, stays.
[[nodiscard]] std::string printable(std::string_view text);

// Pads text with blanks to width characters (UTF-8 characters, not bytes).
[[nodiscard]] std::string padded(std::string_view text, std::size_t width);

}  // namespace psri::tool
