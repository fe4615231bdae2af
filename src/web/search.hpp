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

// The search's words, split by their first letter: search-a.js holds the
// words of each review that start with a, search-0.js those that start
// with a digit, search-u0434.js those that start with д, so that a search
// loads only the files of the letters its words start with, and the index
// loads none until the reader types. Each is a call of the index's
// psriFound with the letter's file name and, for each review that has
// such words, its number in the index and those words:
// psriFound("a", [0,"apple ant",7,"ask"]). Written as the reviews are
// read, so that a large collection's words are never all in memory at
// once; each goes to a temporary file in the site's folder, which takes its
// name once complete, as every output does.
class SearchFiles {
 public:
  explicit SearchFiles(const std::string& out) : out_(out) {}

  // The words of review i, of letters, digits and blanks alone (textwords).
  void add(std::size_t i, std::string_view words);

  // Ends and puts in place every file, each listed in now; "" or the first
  // message.
  [[nodiscard]] std::string commit(Manifest& now);

 private:
  struct File {
    StreamedOutput file;
    std::string why;
    std::uint64_t hash = kFnvStart;
    std::uint64_t size = 0;
    bool started = false, first = true;
  };
  void start(File& f, const std::string& letter);
  static void write(File& f, const std::string& bytes);

  std::string out_;
  std::map<std::string, File> files_;
};

}  // namespace psri::tool
