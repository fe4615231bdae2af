// SPDX-License-Identifier: MIT
// psri-tool check: explains a review file field by field and warns about
// what a reader of the screen would not see as meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reviewfile/reviewfile.hpp"

namespace psri::tool {

struct CheckReport {
  std::string listing;                // the fields with their offsets, bytes and values
  std::vector<std::string> warnings;  // empty for a clean file
  std::string json;                   // the same as one JSON document, on one line
};

// Why a file plainly is no review file (a text file, an empty one) or null:
// its header runs past its end, or not one of its rating and colour fields
// is a number. check warns of it first; site makes no page of it.
[[nodiscard]] const char* notareview(const ReviewFile& review);

// What a check makes besides its warnings: the listing, the JSON document
// (for a caller that shows neither, such as site, neither).
struct CheckParts {
  bool listing = true;
  bool json = true;
  // The characters of the review's code page that pictures and pages draw
  // blank, their fonts having no glyph: warned of where the review has one.
  const std::vector<char32_t>* blankglyphs = nullptr;
};

// name is the file's name as given, for the JSON document.
[[nodiscard]] CheckReport check(const ReviewFile& review, std::string_view name = "",
                                CheckParts parts = {});
// The same for a review file's bytes.
[[nodiscard]] CheckReport check(std::string_view file);

// The review's code page as check's listing says it: "code page 852
// (Czech), likely" where it was guessed. And for a guess other than 437,
// a note of what to pass the other commands ("" for none).
[[nodiscard]] std::string codepagetext(const ReviewFile& review);
[[nodiscard]] std::string codepagehint(const ReviewFile& review);

// check --json's document for an input that can't be read, and for a
// source that doesn't pack: the file, and its error or diagnostics.
[[nodiscard]] std::string unreadablejson(std::string_view name, std::string_view why);
struct Diagnostic;
[[nodiscard]] std::string unpackedjson(std::string_view name,
                                       const std::vector<Diagnostic>& diagnostics);

}  // namespace psri::tool
