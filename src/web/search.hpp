// SPDX-License-Identifier: MIT
// The index's search: each review's words as the search compares them, and
// the files of them, one for each first letter, that the index loads as
// the reader types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "files/files.hpp"
#include "platform/codepages.hpp"
#include "review/review.hpp"
#include "web/manifest.hpp"

namespace psri::tool {

// The words of a review's text as the window shows them, each once, in the
// order they first come, space-separated: each in lower case and without
// its marks, as the index's script folds what is typed; a word of one
// letter, or one its colours hide, is left out.
[[nodiscard]] std::string textwords(const psri::Review& r, const codepage::CodePage& page);

// The search's files, by the first two letters of the words, so that a
// search loads only what its words start with, and the index loads none
// until the reader types:
// - for a word's first letter, search-a.js, search-5.js,
//   search-u0434.js (д): the reviews with words that start with it, for
//   what one letter typed finds; a call of the index's psriFound with the
//   file's name and the reviews, as how far each review's number is on
//   from the one before (from -1) or as a set in base64, whichever is
//   shorter: psriFound("a", [1,6]) is of reviews 0 and 6;
// - for its first two, search-a-p.js, search-u0434-u0430.js: each word
//   that starts so and the reviews it is in, listed alike, for what a word
//   of more letters finds: psriFound("a-p", ["ape",[1,6],"apple",[1]]).
// The words come as the reviews are read and go, a first letter's to a
// scratch file each, so that a large collection's words are never all in
// memory at once; each file to publish is written once all are in, a
// letter's at a time, and takes its name once complete, as every output
// does.
class SearchFiles {
 public:
  explicit SearchFiles(const std::string& out) : out_(out) {}

  // The words of review i, of letters, digits and blanks alone (textwords),
  // given in the order of the reviews' numbers.
  void add(std::size_t i, std::string_view words);

  // Writes and puts in place every file, each listed in now; "" or the
  // first message.
  [[nodiscard]] std::string commit(Manifest& now);

 private:
  // A first letter's words, a line for each review: "7 ape apple\n".
  struct Scratch {
    ScratchFile file;
    std::string why;
    bool open = false;
  };
  [[nodiscard]] std::string publish(const std::string& name, const std::string& bytes,
                                    Manifest& now) const;

  std::string out_;
  std::map<std::string, Scratch> letters_;
};

}  // namespace psri::tool
