// SPDX-License-Identifier: MIT
// The readable source of a review file, and the conversions between the
// two: pack (source to file) and unpack (file to source).
//
// A source is UTF-8 text: header lines "key: value", a blank line, then the
// review text. Lines starting with '#' in the header are comments. A value
// in double quotes is taken as it stands, blanks included; for a rating or
// a colour it is then the field's exact bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace psri::tool {

struct Diagnostic {
  int line = 0;    // 1-based; 0 when it concerns no line
  int column = 0;  // 1-based, in characters; 0 for the whole line
  bool error = true;
  std::string message;
};

struct PackOptions {
  bool wrap = false;  // wrap long text lines at word boundaries
};

// The header keys in file order.
inline constexpr std::array<const char*, 6> kRatingKeys = {"graphics",  "music", "playability",
                                                           "scrolling", "sound", "overall"};
inline constexpr std::array<const char*, 5> kColourKeys = {"capitals", "lowercase", "digits",
                                                           "other", "meter"};

// Turns a source into the bytes of a review file. Returns false, with at
// least one error among the diagnostics, when the source can't be written
// faithfully; warnings may come either way.
[[nodiscard]] bool pack(std::string_view source, const PackOptions& options, std::string& file,
                        std::vector<Diagnostic>& diagnostics);

// Turns the bytes of a review file into its source. Whatever the source
// can't express (a byte skipped after a line break) is said in notes.
[[nodiscard]] std::string unpack(std::string_view file, std::vector<std::string>& notes);

// A colour number as the source writes it: "yellow", "white on blue".
[[nodiscard]] std::string colourname(int value);

}  // namespace psri::tool
