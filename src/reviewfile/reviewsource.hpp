// SPDX-License-Identifier: MIT
// The readable source of a review file, and the conversions between the
// two: pack (source to file) and unpack (file to source).
//
// A source is UTF-8 text: header lines "key: value", a blank line, then the
// review text. Lines starting with '#' in the header are comments. A value
// in double quotes is taken as it stands, blanks included; for a rating or
// a colour it is then the field's exact bytes. Inside the quotes \xHH is
// the byte HH, \\ a backslash and \" a double quote, so that any byte can
// be written; any other backslash stands for itself. A UTF-8 byte-order
// mark at the start is skipped. In the text, ␀ (U+2400) is the byte 0.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepages.hpp"

namespace psri::tool {

struct Diagnostic {
  int line = 0;    // 1-based; 0 when it concerns no line
  int column = 0;  // 1-based, in characters; 0 for the whole line
  bool error = true;
  std::string message;
  bool note = false;  // neither error nor warning: what was done (a transliteration)
};

// The text's byte 0 in a source: the picture of a NUL, which code page 437
// has no glyph for; byte 0 itself shows as a blank.
inline constexpr char32_t kNullPicture = 0x2400;  // ␀

struct PackOptions {
  bool wrap = false;  // wrap long text lines at word boundaries
  // Replace what a word processor types and code page 437 lacks (curly
  // quotes, dashes, an ellipsis, (c), non-breaking and thin spaces) by its
  // nearest spelling in the code page, each replacement named in a note.
  bool translit = false;
  // The code page the text and names are written in: null for the one the
  // source's "codepage:" key names, else 437. A source whose key names
  // another is an error.
  const codepage::CodePage* codepage = nullptr;
};

// The spelling in code page 437 of a character it lacks that --translit
// replaces, or null.
[[nodiscard]] const char* transliteration(char32_t cp) noexcept;

// The source's header keys, one row per field of the review file, in file
// order: what parsing, the missing-key check, unpack and check all go by.
enum class FieldKind { kRating, kColor, kName };
struct SourceKey {
  const char* key;  // as the source writes it
  FieldKind kind;
  int index;          // into the header's ratings, colours or names
  const char* label;  // as check names the field
};
inline constexpr std::array<SourceKey, 13> kSourceKeys = {{
    {"graphics", FieldKind::kRating, 0, "Graphics rating"},
    {"music", FieldKind::kRating, 1, "Music rating"},
    {"playability", FieldKind::kRating, 2, "Playability rating"},
    {"scrolling", FieldKind::kRating, 3, "Scrolling rating"},
    {"sound", FieldKind::kRating, 4, "Sound F/X rating"},
    {"overall", FieldKind::kRating, 5, "Overall rating"},
    {"capitals", FieldKind::kColor, 0, "capitals colour"},
    {"lowercase", FieldKind::kColor, 1, "lower-case colour"},
    {"digits", FieldKind::kColor, 2, "digit colour"},
    {"other", FieldKind::kColor, 3, "other colour"},
    {"meter", FieldKind::kColor, 4, "meter colour"},
    {"reviewer", FieldKind::kName, 0, "reviewer name"},
    {"game", FieldKind::kName, 1, "game name"},
}};

// The one rule for the text's width, as pack's warning, the README and the
// manual say it, word for word.
inline constexpr const char* kLineRule =
    "a line of text holds at most 75 columns, since the window is 76 columns wide and each line "
    "break takes a column of its own";

// The longest reviewer name that stays inside the title line; a longer one
// runs over the frame's top-right corner, and from 19 bytes on wraps onto
// the next row.
inline constexpr int kReviewerFits = 17;

// Turns a source into the bytes of a review file. Returns false, with at
// least one error among the diagnostics, when the source can't be written
// faithfully; warnings may come either way.
[[nodiscard]] bool pack(std::string_view source, const PackOptions& options, std::string& file,
                        std::vector<Diagnostic>& diagnostics);

// Turns the bytes of a review file into its source. Whatever the source
// can't express (a byte skipped after a line break) is said in notes.
// The text and names are read in the code page; for one other than 437 the
// source names it in a "codepage:" key.
[[nodiscard]] std::string unpack(std::string_view file, std::vector<std::string>& notes,
                                 const codepage::CodePage& page = codepage::standard());

// The key that names a source's code page, and the code page a source's
// header names (437 where it names none; null, with why, for a key that
// names none there is).
inline constexpr const char* kCodePageKey = "codepage";
[[nodiscard]] const codepage::CodePage* sourcecodepage(std::string_view source, std::string& why);
// The message for a code page's key there is none of.
[[nodiscard]] std::string unknowncodepage(std::string_view value);

// A colour number as the source writes it: "yellow", "white on blue".
[[nodiscard]] std::string colorname(int value);

// Bytes as a quoted source value: printable ASCII as it stands, every other
// byte (and the quote and backslash) escaped.
[[nodiscard]] std::string quotebytes(std::string_view bytes);

}  // namespace psri::tool
