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
#include "reviewfile/reviewsource.hpp"

namespace psri::tool {

struct ReviewFile {
  std::string bytes;      // the review file's bytes, as read
  std::int64_t size = 0;  // the file's true size in bytes
  bool fromsource = false;
  psri::Review loaded;         // the viewer's review after its load; revlength in cells
  LoadReport report;           // where the fields lie, what the formatter did
  std::int32_t wholerows = 0;  // revlength cut to whole rows: cells the key loop scrolls through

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
// A source is packed with options (its --translit).
[[nodiscard]] Loaded loadinput(const Input& in, Reading reading, const PackOptions& options = {});

}  // namespace psri::tool
