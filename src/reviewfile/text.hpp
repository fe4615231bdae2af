// SPDX-License-Identifier: MIT
// Text that the tool shows a person: file names and bytes from a file or a
// source, made safe for a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace psri::tool {

// The text with every character that a terminal would act on written out
// instead: C0 controls and DEL as \xHH, C1 controls (U+0085 among them),
// the characters that reorder text (bidirectional overrides and isolates)
// and the line and paragraph separators (U+2028, U+2029) as U+HHHH, and
// bytes that are not UTF-8 as \xHH. Everything else, other UTF-8 included, stays.
[[nodiscard]] std::string printable(std::string_view text);

// Writes a source's diagnostics to standard error, a line each:
// "SOURCE:LINE:COLUMN: error: message".
struct Diagnostic;
void reportdiagnostics(const std::string& source, const std::vector<Diagnostic>& diagnostics);

// Text of at most width characters (UTF-8 characters, not bytes): cut at
// its right end or its left, with "..." where it was cut (width at least 4).
[[nodiscard]] std::string cutright(std::string_view text, std::size_t width);
[[nodiscard]] std::string cutleft(std::string_view text, std::size_t width);

// Pads text with blanks to width characters (UTF-8 characters, not bytes).
[[nodiscard]] std::string padded(std::string_view text, std::size_t width);

}  // namespace psri::tool
