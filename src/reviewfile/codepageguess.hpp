// SPDX-License-Identifier: MIT
// Which code page a review file was written in, guessed from its own
// bytes: its text decoded in each code page, scored against the letters of
// the languages that code page served.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/codepages.hpp"

namespace psri::tool {

struct CodePageGuess {
  const codepage::CodePage* page = &codepage::standard();
  std::string_view language = "English";  // the language the letters fit best
  std::string_view tag = "en";            // the same as HTML's lang names it
  // How far the guess stands above the next one that reads the bytes
  // otherwise, from 0 to 1; 1 for text whose every byte reads alike in all
  // (ASCII, box drawing).
  double confidence = 1;
  // The word check says it with: "certain", "likely", "a guess".
  [[nodiscard]] std::string_view word() const;
};

// The guess for the bytes of a review's names and text, given whole or in
// pieces.
[[nodiscard]] CodePageGuess guesscodepage(std::string_view bytes);
[[nodiscard]] CodePageGuess guesscodepage(std::initializer_list<std::string_view> pieces);

}  // namespace psri::tool
