// SPDX-License-Identifier: MIT
// A review as every command of the tool reads it: the file's bytes, read
// once, and what the viewer's own load makes of them. No command reads a
// header field by its offset or loads the file again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.hpp"
#include "review/review.hpp"
#include "reviewfile/codepageguess.hpp"
#include "reviewfile/reviewsource.hpp"

namespace psri::tool {

struct ReviewFile {
  std::string bytes;      // the review file's bytes, as read
  std::int64_t size = 0;  // the file's true size in bytes
  bool fromsource = false;
  psri::Review loaded;         // the viewer's review after its load; revlength in cells
  LoadReport report;           // where the fields lie, what the formatter did
  std::int32_t wholerows = 0;  // revlength cut to whole rows: cells the key loop scrolls through
  // The code page its text and names are shown and unpacked in.
  const codepage::CodePage* codepage = &codepage::standard();
  // How it was chosen, for check to say: guessed, with the guess.
  bool guessed = false;
  CodePageGuess guess;

  // A header field's bytes, as the file holds them.
  [[nodiscard]] std::string_view field(const HeaderField& f) const;
  // A name's bytes before its terminator, all of them, also past 29.
  [[nodiscard]] std::string_view name(const HeaderField& f, std::int16_t length) const;
  // The review text's bytes (those read).
  [[nodiscard]] std::string_view text() const;
};

// Loads a review file's bytes through the viewer's reader and formatter.
// size is the file's true size, when only its start was read.
[[nodiscard]] std::unique_ptr<ReviewFile> loadreviewfile(std::string bytes, std::int64_t size);

// How an input given where a review is expected is read.
enum class Reading {
  kAuto,    // a source when it looks like one (lookslikesource), else a review file
  kSource,  // always a source, packed in memory
  kReview,  // always a review file
};

// A file is taken as a source when its first line, after a UTF-8
// byte-order mark and blanks, starts with '#' or with a word of ASCII
// letters followed by ':'. A review file starts with its rating fields,
// digits, blanks and points, so no review file a packer makes is taken for
// a source.
[[nodiscard]] bool lookslikesource(std::string_view bytes);

// The result of reading an input as a review: the review, or the pack
// diagnostics of a source that can't be packed.
struct Loaded {
  std::unique_ptr<ReviewFile> review;  // null when a source failed to pack
  std::vector<Diagnostic> diagnostics;
};
// The code page a command reads reviews in: given (--codepage N), guessed
// from each review file's bytes (--codepage auto), or else 437. A source
// names its own in its "codepage:" key; given one, it must be the same.
struct CodePageChoice {
  const codepage::CodePage* page = nullptr;  // given; null for none
  bool guess = false;
};

// A code page for the reviews whose paths (below the folder walked) match
// a glob, as site's --codepage GLOB=N gives it.
struct CodePageRule {
  std::string glob;
  const codepage::CodePage* page = nullptr;
};

// A source is packed with options (its --translit); the review is read in
// the chosen code page.
[[nodiscard]] Loaded loadinput(const Input& in, Reading reading, const PackOptions& options = {},
                               const CodePageChoice& choice = {});

// Sets the review's code page as chosen: the given one, else the guess
// from its bytes where asked for, else (as loaded) 437.
void choosecodepage(ReviewFile& review, const CodePageChoice& choice);

// The code page guess from the review's names and text.
[[nodiscard]] CodePageGuess guessof(const ReviewFile& review);

}  // namespace psri::tool
