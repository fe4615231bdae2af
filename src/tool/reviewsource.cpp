// SPDX-License-Identifier: MIT
#include "tool/reviewsource.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "layout/formatter.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "review/header.hpp"
#include "tool/fields.hpp"

namespace psri::tool {

namespace {

// Converts between a review file and an editable UTF-8 source made of 'key: value' header lines, a
// blank line and the text. pack parses the header into fixed-width fields, converts names and text
// to CP437, and then lays the result out as the viewer would to see whether it fits. unpack goes
// the other way, using the field positions that readheader reports, and quotes values that would
// not survive as plain ones. Errors and warnings gather in the caller's list through one Packer,
// so a single run can report many of them.
constexpr const char* kColourNames[16] = {"black",    "blue",         "green",      "cyan",
                                          "red",      "magenta",      "brown",      "lightgrey",
                                          "darkgrey", "lightblue",    "lightgreen", "lightcyan",
                                          "lightred", "lightmagenta", "yellow",     "white"};

// The widest text line that shows without being split; one column more and
// the line break lands on the next row and leaves it empty.
constexpr int kTextColumns = kRowCells - 1;

// The cast matters because tolower is undefined for negative values, which bytes of UTF-8 become
// where char is signed. The result has as many bytes as the input, and colourfield relies on that.
std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips blanks and tabs only. The result is a view into the caller's text, so that text must stay
// alive.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The length test keeps a lone quote mark from counting as both the opening and the closing one.
bool quoted(std::string_view v) {
  return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

// Takes off one outer pair and knows no escapes, so quote marks further inside are kept as they
// are.
std::string unquote(std::string_view v) {
  return std::string(quoted(v) ? v.substr(1, v.size() - 2) : v);
}

// The source's lines, without their line ends; a CR before the LF (a
// source saved with CR LF line ends) is dropped. ended tells whether the
// last line had a line end.
std::vector<std::string_view> splitlines(std::string_view text, bool& ended) {
  // The views point into text. 'a\nb' gives two lines with ended false, and 'a\nb\n' gives the
  // same two lines with ended true.
  std::vector<std::string_view> lines;
  ended = false;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) return lines;
    text.remove_prefix(nl + 1);
  }
  // Reached when the last line end used up the text, and also for an empty source, which has no
  // lines.
  ended = true;
  return lines;
}

// Checks and converts characters while collecting diagnostics. An error marks the run as failed
// but stops nothing by itself, so later mistakes are still found; a warning leaves the run
// successful. The caller asks failed() before using what was converted.
class Packer {
 public:
  Packer(std::vector<Diagnostic>& d) : diagnostics_(d) {}

  void error(int line, int column, std::string message) {
    diagnostics_.push_back({line, column, true, std::move(message)});
    failed_ = true;
  }
  void warning(int line, int column, std::string message) {
    diagnostics_.push_back({line, column, false, std::move(message)});
  }
  [[nodiscard]] bool failed() const { return failed_; }

  // One character of UTF-8 text as its CP437 byte, or an error.
  std::optional<std::uint8_t> character(char32_t cp, int line, int column, bool inname) {
    // Eight bytes leave room for the longest UTF-8 sequence, four bytes, and the terminator.
    char shown[8] = {};
    shown[cp437::encode_utf8(cp, shown)] = '\0';
    char codepoint[16];
    std::snprintf(codepoint, sizeof codepoint, "U+%04X", static_cast<unsigned>(cp));
    // A replacement character that really stands in the source gets this same error.
    if (cp == 0xFFFD) {
      error(line, column, "not valid UTF-8");
      return std::nullopt;
    }
    if (cp == '\t') {
      error(line, column, "a tab: the screen has no tab stops; use blanks");
      return std::nullopt;
    }
    if (cp == '\r') {
      error(line, column, "a carriage return inside a line");
      return std::nullopt;
    }
    // U+0000 is let past this test and left to the code page lookup and the checks after it.
    if (cp < 0x20 && cp != 0) {
      error(line, column, std::string("the control character ") + codepoint);
      return std::nullopt;
    }
    const int byte = cp437::from_unicode(cp);
    if (byte < 0) {
      error(line, column,
            std::string("'") + shown + "' (" + codepoint + ") is not in code page 437");
      return std::nullopt;
    }
    // CP437 has glyphs for the bytes below 0x20, such as the smiling face at byte 1. The text may
    // hold them, but a name may not.
    if (inname && byte < 0x20) {
      error(line, column,
            std::string("'") + shown + "' is the control byte " + std::to_string(byte) +
                ", which a name can't hold");
      return std::nullopt;
    }
    // The note sign is byte 13 in CP437. Stored in the text it would end the line and swallow the
    // byte after it, as the loop in unpack shows.
    if (!inname && byte == 13) {
      error(line, column,
            std::string("'") + shown + "' is byte 13, which the viewer takes as a line break");
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(byte);
  }

  // UTF-8 to CP437 bytes.
  std::string convert(std::string_view text, int line, int firstcolumn, bool inname) {
    // Refused characters are left out of the result and the scan goes on, so the output is
    // complete only if no error was added. The column counts characters, not bytes, to match what
    // an editor shows.
    std::string out;
    int column = firstcolumn;
    while (!text.empty()) {
      char32_t cp = 0;
      const std::size_t used = cp437::decode_utf8(text, cp);
      text.remove_prefix(used);
      if (const auto b = character(cp, line, column, inname)) out += static_cast<char>(*b);
      ++column;
    }
    return out;
  }

 private:
  // Refers to the caller's list, which must outlive the Packer; entries already in it are kept.
  std::vector<Diagnostic>& diagnostics_;
  bool failed_ = false;
};

// Returns the index in kColourNames, which is the colour's number. Case, blanks, hyphens and
// underscores don't matter: 'Light Gray' becomes 'lightgray', then 'lightgrey', and gives 7.
std::optional<int> parsecolourname(std::string_view name) {
  std::string n;
  for (char c : lower(name)) {
    if (c != ' ' && c != '-' && c != '_') n += c;
  }
  if (const std::size_t g = n.find("gray"); g != std::string::npos) n.replace(g, 4, "grey");
  for (int i = 0; i < 16; ++i) {
    if (n == kColourNames[i]) return i;
  }
  return std::nullopt;
}

// A rating as written in the source, as the bytes of its field.
std::optional<std::string> ratingfield(std::string_view v, std::string& why) {
  // A quoted rating is checked but returned byte for byte, so a field that unpack had to quote,
  // such as one padded with a blank, can go back unchanged.
  if (quoted(v)) {
    const std::string raw = unquote(v);
    // The header has no separators between these fields, so the second byte has to tell the width:
    // ' 7' and '10' are two bytes, '7.5' is three, and '7.' is refused.
    const bool widthok = (raw.size() == 2 && raw[1] != '.') || (raw.size() == 3 && raw[1] == '.');
    if (!widthok) {
      why = "a quoted rating is its field's bytes: 2 of them, or 3 with a '.' second";
      return std::nullopt;
    }
    double value = 0;
    if (!fieldnumber(raw, value)) {
      why = "\"" + raw + "\" is not a number";
      return std::nullopt;
    }
    if (value < 0 || value > 10) {
      why = "a rating runs from 0 to 10";
      return std::nullopt;
    }
    return raw;
  }
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t point = v.find('.');
  const std::string_view whole = v.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : v.substr(point + 1);
  // Three digits at most keep atoi far from overflow and still let leading zeros through: '007'
  // ends up as '07'.
  bool ok = !whole.empty() && whole.size() <= 3;
  for (char c : whole) ok = ok && digit(c);
  for (char c : fraction) ok = ok && digit(c);
  // Refuses '7.', a point with no digit after it.
  if (point != std::string_view::npos && fraction.empty()) ok = false;
  if (!ok) {
    why = "a rating is a number from 0 to 10, with at most one decimal";
    return std::nullopt;
  }
  if (fraction.size() > 1) {
    why = "a rating has at most one decimal";
    return std::nullopt;
  }
  const int w = std::atoi(std::string(whole).c_str());
  // '10.0' passes as a plain 10, while '10.5' is out of range.
  if (w > 10 || (w == 10 && !fraction.empty() && fraction != "0")) {
    why = "a rating runs from 0 to 10";
    return std::nullopt;
  }
  // Whole ratings take two digits, so 7 becomes '07'. 10.0 must lose its fraction here, because a
  // three-byte field needs the point in second place.
  if (fraction.empty() || w == 10) {
    char field[12];
    std::snprintf(field, sizeof field, "%02d", w);
    return std::string(field);
  }
  // Built from the number rather than the typed digits, so '07.5' becomes the three bytes '7.5'.
  return std::to_string(w) + "." + std::string(fraction);
}

// A colour as written in the source, as the bytes of its field.
std::optional<std::string> colourfield(std::string_view v, std::string& why) {
  if (quoted(v)) {
    // As with ratings, the quoted bytes are stored unchanged once they pass the checks.
    const std::string raw = unquote(v);
    double value = 0;
    if (raw.size() != 2) {
      why = "a quoted colour is its field's 2 bytes";
      return std::nullopt;
    }
    if (!fieldnumber(raw, value, false)) {
      why = "\"" + raw + "\" is not a number";
      return std::nullopt;
    }
    if (value < 0 || value > 99) {
      why = "a colour runs from 0 to 99";
      return std::nullopt;
    }
    return raw;
  }
  int value = -1;
  // Three digits are let in so that '100' reaches the range message below; longer numbers are
  // tried as names and fail there.
  bool digits = !v.empty() && v.size() <= 3;
  for (char c : v) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    value = std::atoi(std::string(v).c_str());
  } else {
    const std::string l = lower(v);
    // Lowering keeps byte positions, so an offset found in l is also valid in v.
    const std::size_t on = l.find(" on ");
    const auto fg = parsecolourname(on == std::string::npos ? v : v.substr(0, on));
    // Without ' on ' the background is black, 0. With it an unknown name empties bg, which the
    // next check reports.
    std::optional<int> bg = 0;
    if (on != std::string::npos) bg = parsecolourname(v.substr(on + 4));
    if (!fg || !bg) {
      why = "a colour is a number from 0 to 99 or a name such as 'yellow' or 'white on blue'";
      return std::nullopt;
    }
    if (*bg > 7) {
      why = "a background is one of the eight dark colours, black to lightgrey";
      return std::nullopt;
    }
    // The foreground fills the low four bits and the background the three above: 'white on blue'
    // is 15 + 16 * 1 = 31.
    value = *fg + 16 * *bg;
  }
  // Not every pair of names fits in two digits: 'cyan on brown' is 3 + 96 = 99 and passes, 'red on
  // brown' is 4 + 96 = 100 and is refused.
  if (value > 99) {
    why = "a colour is stored in two digits, 0 to 99 (" + std::to_string(value) + " is too large)";
    return std::nullopt;
  }
  char field[12];
  std::snprintf(field, sizeof field, "%02d", value);
  return std::string(field);
}

// Wraps a line of text at word boundaries so no piece is wider than the
// window's full-row limit. Widths are counted in characters.
std::vector<std::string> wrapline(std::string_view line) {
  std::vector<std::string> pieces;
  // One view per character, so that cuts are made by column and never inside a UTF-8 sequence.
  std::vector<std::string_view> chars;
  while (!line.empty()) {
    char32_t cp = 0;
    const std::size_t n = cp437::decode_utf8(line, cp);
    chars.push_back(line.substr(0, n));
    line.remove_prefix(n);
  }
  std::size_t start = 0;
  while (chars.size() - start > static_cast<std::size_t>(kTextColumns)) {
    std::size_t cut = start + kTextColumns;
    // Looks back from the first character that no longer fits. If that is itself a blank, the
    // piece can use the full width.
    std::size_t space = cut;
    while (space > start && chars[space] != " ") --space;
    std::size_t next = cut;
    // Cuts at the blank and skips the whole run of blanks, so the next piece starts with a word.
    // With no blank after start, next stays equal to cut and the word is split: 100 letters become
    // pieces of 75 and 25.
    if (space > start) {
      cut = space;
      next = space;
      while (next < chars.size() && chars[next] == " ") ++next;
    }
    std::string piece;
    for (std::size_t i = start; i < cut; ++i) piece += chars[i];
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    pieces.push_back(piece);
    start = next;
  }
  std::string rest;
  for (std::size_t i = start; i < chars.size(); ++i) rest += chars[i];
  // Added even when empty, which is how an empty source line remains one empty line.
  pieces.push_back(rest);
  return pieces;
}

// Counts one column per decoded character, as convert does, so widths and diagnostic columns
// agree.
int columns(std::string_view utf8) {
  int n = 0;
  while (!utf8.empty()) {
    char32_t cp = 0;
    utf8.remove_prefix(cp437::decode_utf8(utf8, cp));
    ++n;
  }
  return n;
}

}  // namespace

// The inverse of the sum in colourfield: 31 gives 'white on blue' and 14 just 'yellow'. With bit 7
// set the background is named even when it is black, so 142 gives 'yellow on black'.
std::string colourname(int value) {
  const int fg = value & 15;
  const int bg = (value >> 4) & 7;
  std::string name = kColourNames[fg];
  if (bg != 0 || (value & 0x80) != 0) name += std::string(" on ") + kColourNames[bg];
  return name;
}

// Header and text are both worked through before errors end the run, except that a missing blank
// line ends it at once. When it fails on such errors file is left untouched; when the text is too
// long file has already been set, although the result is false.
bool pack(std::string_view source, const PackOptions& options, std::string& file,
          std::vector<Diagnostic>& diagnostics) {
  Packer p(diagnostics);
  bool ended = false;
  const std::vector<std::string_view> lines = splitlines(source, ended);

  std::array<std::string, 6> rates;
  std::array<std::string, 5> colours;
  std::string author, game;
  std::map<std::string, int> seen;  // key to the line it stood on

  std::size_t i = 0;
  // A line of nothing but blanks or tabs ends the header too. i is kept after the loop, because
  // the text starts on the line after it.
  for (; i < lines.size() && !trim(lines[i]).empty(); ++i) {
    const int lineno = static_cast<int>(i) + 1;
    const std::string_view line = lines[i];
    if (trim(line).front() == '#') continue;
    // Only the first colon separates, so a game's name may contain colons.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      p.error(lineno, 1, "a header line is 'key: value'");
      continue;
    }
    const std::string key = lower(trim(line.substr(0, colon)));
    const std::string_view value = trim(line.substr(colon + 1));
    std::size_t valuestart = colon + 1;
    while (valuestart < line.size() && (line[valuestart] == ' ' || line[valuestart] == '\t')) {
      ++valuestart;
    }
    // Counted in characters from 1: in 'game: Doom' the value starts at byte offset 6, which is
    // column 7.
    const int valuecolumn = columns(line.substr(0, valuestart)) + 1;
    if (seen.count(key)) {
      p.error(lineno, 1,
              "'" + key + "' is given twice (first on line " + std::to_string(seen[key]) + ")");
      continue;
    }
    // Noted before the value is checked, so a key with a bad value isn't reported as missing as
    // well.
    seen[key] = lineno;
    std::string why;
    bool known = false;
    // The key's index is also the index of its field, so the order of the source lines doesn't
    // matter; the order of kRatingKeys decides the order in the file.
    for (std::size_t k = 0; k < kRatingKeys.size(); ++k) {
      if (key != kRatingKeys[k]) continue;
      known = true;
      if (auto f = ratingfield(value, why)) {
        rates[k] = *f;
      } else {
        p.error(lineno, valuecolumn, why);
      }
    }
    for (std::size_t k = 0; k < kColourKeys.size(); ++k) {
      if (key != kColourKeys[k]) continue;
      known = true;
      if (auto f = colourfield(value, why)) {
        colours[k] = *f;
      } else {
        p.error(lineno, valuecolumn, why);
      }
    }
    if (key == "reviewer" || key == "game") {
      known = true;
      // Steps over the opening quote so that columns point at the name's own characters.
      const int first = valuecolumn + (quoted(value) ? 1 : 0);
      const std::string bytes = p.convert(unquote(value), lineno, first, true);
      if (bytes.size() > static_cast<std::size_t>(kNameBytes)) {
        // A CP437 character is one byte, so adding the byte limit to the first column points at
        // the first character too many.
        p.error(lineno, first + kNameBytes,
                "a name holds at most 29 bytes; this one has " + std::to_string(bytes.size()));
      }
      (key == "reviewer" ? author : game) = bytes;
    }
    if (!known) p.error(lineno, 1, "unknown key '" + key + "'");
  }
  if (i == lines.size()) {
    p.error(static_cast<int>(lines.size()), 0, "no blank line between the header and the text");
    return false;
  }
  // Missing keys are reported on the blank line, where the header ended, with column 0 because no
  // single character is to blame.
  const int blankline = static_cast<int>(i) + 1;
  for (const char* k : kRatingKeys) {
    if (!seen.count(k)) p.error(blankline, 0, std::string("the header has no '") + k + "'");
  }
  for (const char* k : kColourKeys) {
    if (!seen.count(k)) p.error(blankline, 0, std::string("the header has no '") + k + "'");
  }
  for (const char* k : {"reviewer", "game"}) {
    if (!seen.count(k)) p.error(blankline, 0, std::string("the header has no '") + k + "'");
  }

  // After an earlier error some fields may be empty, which would shift everything behind them. The
  // header is therefore not used until failed() has been checked.
  std::string header;
  for (const std::string& r : rates) header += r;
  for (const std::string& c : colours) header += c;
  header += author + static_cast<char>(kNameEnd) + game + static_cast<char>(kNameEnd);

  // The text: each source line becomes a line ending in CR LF; a last line
  // without a line end in the source has none in the file either.
  std::string text;
  // Offsets only grow, and the pieces of one wrapped line share its number. The length check at
  // the end uses this list to turn a text offset back into a source line.
  std::vector<std::pair<std::size_t, int>> starts;  // text offset, source line
  for (std::size_t t = i + 1; t < lines.size(); ++t) {
    const int lineno = static_cast<int>(t) + 1;
    const bool last = t + 1 == lines.size();
    std::vector<std::string> pieces{std::string(lines[t])};
    const int width = columns(lines[t]);
    if (options.wrap) {
      pieces = wrapline(lines[t]);
    } else if (width > kRowCells) {
      p.warning(lineno, kRowCells + 1,
                "the line is " + std::to_string(width) +
                    " columns wide; the screen splits it after column 76, mid-word where a "
                    "word stands there (--wrap wraps it at word boundaries)");
    } else if (width == kRowCells) {
      p.warning(lineno, kRowCells,
                "the line fills all 76 columns, so its line break takes the next row and an "
                "empty row follows it (--wrap keeps lines within 75 columns)");
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      starts.emplace_back(text.size(), lineno);
      text += p.convert(pieces[k], lineno, 1, false);
      // Only the final piece of an unended last line goes without CR LF; breaks made by wrapping
      // always get one.
      if (!last || ended || k + 1 < pieces.size()) text += "\r\n";
    }
  }
  // Placed after the text loop so that header and text mistakes are reported together.
  if (p.failed()) return false;

  file = header + text;
  // Lay the text out as the viewer does to see whether all of it fits.
  static FormBuffer form;
  // The buffer is static, so it is cleared of an earlier call's layout first.
  form = FormBuffer{};
  const std::int16_t h = dos::openmemory(file);
  ReviewHeader read;
  std::int32_t revlength = 0;
  // Must run before formattext: it moves the handle past the header to the text and fills in read,
  // which formattext takes.
  readheader(h, read, revlength);
  const FormatStats stats = formattext(h, read, form.formdat(), revlength);
  dos::close(h);
  if (stats.cut) {
    int line = 0;
    // The list is in ascending order, so the last match wins: with starts at 0, 40 and 90 and a
    // stop at 60, the line starting at 40 is reported.
    for (const auto& [offset, lineno] : starts) {
      if (offset <= static_cast<std::size_t>(stats.textread)) line = lineno;
    }
    p.error(line, 0,
            "the text is longer than the viewer holds (" + std::to_string(kMaxRows) +
                " rows of 76 columns, each line break counting); it would be cut here");
    return false;
  }
  return true;
}

// Works from the file's raw bytes at the positions in layout rather than from the parsed header,
// so unusual field contents can be shown as they are stored. What the source can't express is
// added to notes.
std::string unpack(std::string_view file, std::vector<std::string>& notes) {
  const std::int16_t h = dos::openmemory(file);
  ReviewHeader header;
  HeaderLayout layout;
  std::int32_t revlength = 0;
  readheader(h, header, revlength, &layout);
  // The text begins where readheader stopped, so the position is taken before the handle is
  // closed.
  const std::int32_t textstart = dos::tell(h);
  dos::close(h);
  if (layout.truncated) notes.push_back("the file ends inside the header");

  // substr shortens a length that runs past the end but throws for an offset beyond it, so
  // layout's offsets must lie within the file.
  const auto field = [&](const HeaderField& f) {
    return std::string(
        file.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length)));
  };
  // Gives every byte its glyph, control bytes included, which is the form that Packer::character
  // turns back into bytes.
  const auto utf8 = [](std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
      char u[4];
      out.append(u, cp437::encode_utf8(cp437::kGlyphs[static_cast<std::uint8_t>(c)], u));
    }
    return out;
  };

  std::string source;
  for (std::size_t k = 0; k < kRatingKeys.size(); ++k) {
    const std::string f = field(layout.rates[k]);
    const bool digits2 = f.size() == 2 && std::isdigit(static_cast<unsigned char>(f[0])) &&
                         std::isdigit(static_cast<unsigned char>(f[1]));
    const bool decimal = f.size() == 3 && std::isdigit(static_cast<unsigned char>(f[0])) &&
                         std::isdigit(static_cast<unsigned char>(f[2]));
    std::string value;
    // '07' is written as 7, which pack stores as '07' again. Other two-byte contents, such as a
    // blank and a digit, are quoted to keep their exact bytes.
    if (digits2 && std::atoi(f.c_str()) <= 10) {
      value = std::to_string(std::atoi(f.c_str()));
    } else if (decimal) {
      value = f;
    } else {
      value = "\"" + f + "\"";
    }
    source += std::string(kRatingKeys[k]) + ": " + value + "\n";
  }
  for (std::size_t k = 0; k < kColourKeys.size(); ++k) {
    const std::string f = field(layout.colors[k]);
    const bool digits2 = f.size() == 2 && std::isdigit(static_cast<unsigned char>(f[0])) &&
                         std::isdigit(static_cast<unsigned char>(f[1]));
    // Two digits never exceed 99, so bit 7 is never set here; '31' becomes 'white on blue', and
    // pack turns that back into '31'.
    source += std::string(kColourKeys[k]) + ": " +
              (digits2 ? colourname(std::atoi(f.c_str())) : "\"" + f + "\"") + "\n";
  }
  const auto name = [&](const HeaderField& f, std::int16_t length) {
    std::string bytes = field(f).substr(0, static_cast<std::size_t>(length));
    const std::string u = utf8(bytes);
    // pack trims values and takes off one pair of quotes, so a name with a blank at either end, or
    // one already enclosed in quotes, needs an extra pair to come back unchanged.
    const bool needquotes = !u.empty() && (u.front() == ' ' || u.back() == ' ' ||
                                           (u.front() == '"' && u.back() == '"' && u.size() > 1));
    return needquotes ? "\"" + u + "\"" : u;
  };
  source += "reviewer: " + name(layout.authorname, layout.authorlength) + "\n";
  source += "game: " + name(layout.gamename, layout.gamelength) + "\n";
  // This blank line is what pack looks for as the end of the header.
  source += "\n";

  const std::string_view text = file.substr(static_cast<std::size_t>(textstart));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // A carriage return ends the line and the byte after it is skipped, whatever it is; a note is
    // added if that byte was not a line feed. A line feed without a carriage return before it is
    // no line end and becomes its glyph.
    if (b == 13) {
      source += "\n";
      if (i + 1 < text.size() && text[i + 1] != '\n') {
        notes.push_back("a line break at text byte " + std::to_string(i) +
                        " skips the byte after it, which the source can't keep");
      } else if (i + 1 == text.size()) {
        notes.push_back("the text ends with a carriage return alone; pack writes CR LF");
      }
      // Skips the byte after the carriage return, on top of the loop's own step.
      ++i;
      continue;
    }
    char u[4];
    source.append(u, cp437::encode_utf8(cp437::kGlyphs[b], u));
  }
  // Text without a final line break gives a source without one, and pack keeps that difference
  // through ended.
  return source;
}

}  // namespace psri::tool
