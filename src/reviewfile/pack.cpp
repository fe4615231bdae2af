// SPDX-License-Identifier: MIT
// pack: a readable source to the bytes of a review file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "layout/formatter.hpp"
#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/latin.hpp"
#include "review/header.hpp"
#include "review/review.hpp"
#include "reviewfile/fields.hpp"
#include "reviewfile/reviewsource.hpp"

namespace psri::tool {

namespace {

constexpr const char* kColorNames[16] = {"black",    "blue",         "green",      "cyan",
                                         "red",      "magenta",      "brown",      "lightgrey",
                                         "darkgrey", "lightblue",    "lightgreen", "lightcyan",
                                         "lightred", "lightmagenta", "yellow",     "white"};

// The widest text line that shows without being split; one column more and
// the line break lands on the next row and leaves it empty.
constexpr int kTextColumns = kRowCells - 1;

std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool quoted(std::string_view v) {
  return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted value's content with its escapes resolved: \xHH, \\ and \".
// Each piece is either text (UTF-8, still to be converted) or one raw byte
// from an escape; column counts characters from the opening quote on.
struct Piece {
  std::string text;
  bool raw = false;
  int column = 0;
};
std::vector<Piece> unescape(std::string_view inner, int column) {
  std::vector<Piece> pieces;
  const auto addtext = [&](std::string_view t, int col) {
    if (pieces.empty() || pieces.back().raw) pieces.push_back({"", false, col});
    pieces.back().text.append(t);
  };
  while (!inner.empty()) {
    if (inner[0] == '\\' && inner.size() >= 4 && inner[1] == 'x' && hexdigit(inner[2]) >= 0 &&
        hexdigit(inner[3]) >= 0) {
      pieces.push_back(
          {std::string(1, static_cast<char>(hexdigit(inner[2]) * 16 + hexdigit(inner[3]))), true,
           column});
      inner.remove_prefix(4);
      column += 4;
      continue;
    }
    if (inner[0] == '\\' && inner.size() >= 2 && (inner[1] == '\\' || inner[1] == '"')) {
      addtext(inner.substr(1, 1), column);
      inner.remove_prefix(2);
      column += 2;
      continue;
    }
    char32_t cp = 0;
    const std::size_t used = utf8::decode(inner, cp);
    addtext(inner.substr(0, used), column);
    inner.remove_prefix(used);
    ++column;
  }
  return pieces;
}

// The bytes a value stands for, when every one of its characters is
// ASCII: a quoted rating or colour field.
std::string fieldbytes(std::string_view v) {
  if (!quoted(v)) return std::string(v);
  std::string out;
  for (const Piece& p : unescape(v.substr(1, v.size() - 2), 2)) out += p.text;
  return out;
}

// The source's lines, without their line ends; a CR before the LF (a
// source saved with CR LF line ends) is dropped. ended tells whether the
// last line had a line end.
std::vector<std::string_view> splitlines(std::string_view text, bool& ended) {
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
  ended = true;
  return lines;
}

// What --translit writes for the typographic characters a word processor
// puts in and code page 437 lacks.
struct Translit {
  char32_t from;
  const char* to;
};
constexpr Translit kTranslits[] = {
    {0x2018, "'"},    {0x2019, "'"},  {0x201A, "'"},   {0x201B, "'"},   {0x2032, "'"},
    {0x201C, "\""},   {0x201D, "\""}, {0x201E, "\""},  {0x201F, "\""},  {0x2033, "\""},
    {0x2010, "-"},    {0x2011, "-"},  {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},
    {0x2015, "-"},    {0x2212, "-"},  {0x2026, "..."}, {0x00A9, "(c)"}, {0x00AE, "(r)"},
    {0x2122, "(tm)"}, {0x00A0, " "},  {0x2009, " "},   {0x202F, " "},   {0x2007, " "},
    {0x00B4, "'"},
};

class Packer {
 public:
  Packer(std::vector<Diagnostic>& d, bool translit) : diagnostics_(d), translit_(translit) {}

  // The code page the text and names are written in.
  void writein(const codepage::CodePage& page) { page_ = &page; }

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
    // A control is shown escaped: a NUL would end the text, others act.
    char shown[8] = {};
    if (cp < 0x20 || cp == 0x7F) {
      std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned>(cp));
    } else {
      shown[utf8::encode(cp, shown)] = '\0';
    }
    char codepoint[16];
    std::snprintf(codepoint, sizeof codepoint, "U+%04X", static_cast<unsigned>(cp));
    if (cp == 0xFFFD) {
      error(line, column, "not valid UTF-8");
      return std::nullopt;
    }
    // The byte 0 shows as a blank: in the text, unpack writes it as the
    // picture of a NUL, U+2400, which CP437 has no other use for.
    if (cp == kNullPicture && !inname) return 0;
    if (cp == '\t') {
      error(line, column, "a tab: the screen has no tab stops; use blanks");
      return std::nullopt;
    }
    if (cp == '\r') {
      error(line, column, "a carriage return inside a line");
      return std::nullopt;
    }
    if (cp < 0x20 && cp != 0) {
      error(line, column, std::string("the control character ") + codepoint);
      return std::nullopt;
    }
    const int byte = codepage::byteof(*page_, cp);
    if (byte < 0) {
      const std::string instead = insteadof(cp);
      error(line, column,
            std::string("'") + shown + "' (" + codepoint + ") is not in " +
                std::string(page_->name) + havers(cp) +
                (instead.empty() ? "" : "; --translit writes '" + instead + "' for it"));
      return std::nullopt;
    }
    if (inname && byte < 0x20) {
      error(line, column,
            std::string("'") + shown + "' is the control byte " + std::to_string(byte) +
                ", which a name can't hold");
      return std::nullopt;
    }
    if (!inname && byte == 13) {
      error(line, column,
            std::string("'") + shown + "' is byte 13, which the viewer takes as a line break");
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(byte);
  }

  // UTF-8 to CP437 bytes.
  std::string convert(std::string_view text, int line, int firstcolumn, bool inname) {
    std::string out;
    int column = firstcolumn;
    while (!text.empty()) {
      char32_t cp = 0;
      const std::size_t used = utf8::decode(text, cp);
      text.remove_prefix(used);
      const std::string instead = translit_ ? insteadof(cp) : "";
      if (!instead.empty() && (codepage::byteof(*page_, cp) < 0 || cp == 0x00A0)) {
        char shown[8] = {};
        shown[utf8::encode(cp, shown)] = '\0';
        char codepoint[16];
        std::snprintf(codepoint, sizeof codepoint, "U+%04X", static_cast<unsigned>(cp));
        diagnostics_.push_back(
            {line, column, false,
             std::string("'") + shown + "' (" + codepoint + ") written as '" + instead + "'",
             true});
        out += instead;
      } else if (const auto b = character(cp, line, column, inname)) {
        out += static_cast<char>(*b);
      }
      ++column;
    }
    return out;
  }

 private:
  // What --translit writes for a character: a typographic one's spelling,
  // a letter's without its marks ("e" for "ě"); "" for none.
  static std::string insteadof(char32_t cp) {
    if (const char* t = transliteration(cp)) return t;
    const char plain = latin::plainletter(cp);
    return plain ? std::string(1, plain) : std::string();
  }

  // "; code pages 852 and 895 have it": the other code pages that have the
  // character, for an author who may want one of them.
  std::string havers(char32_t cp) const {
    std::vector<std::string_view> keys;
    for (const codepage::CodePage& other : codepage::all()) {
      if (&other != page_ && codepage::byteof(other, cp) >= 0) keys.push_back(other.key);
    }
    if (keys.empty()) return "";
    std::string out = keys.size() == 1 ? "; code page " : "; code pages ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) out += i + 1 == keys.size() ? " and " : ", ";
      out += keys[i];
    }
    return out + (keys.size() == 1 ? " has it" : " have it");
  }

  const codepage::CodePage* page_ = &codepage::standard();
  std::vector<Diagnostic>& diagnostics_;
  bool translit_ = false;
  bool failed_ = false;
};

std::optional<int> parsecolorname(std::string_view name) {
  std::string n;
  for (char c : lower(name)) {
    if (c != ' ' && c != '-' && c != '_') n += c;
  }
  if (const std::size_t g = n.find("gray"); g != std::string::npos) n.replace(g, 4, "grey");
  for (int i = 0; i < 16; ++i) {
    if (n == kColorNames[i]) return i;
  }
  return std::nullopt;
}

// A rating as written in the source, as the bytes of its field.
// A quoted rating or colour is its field's exact bytes, whatever they are,
// so that every file can be written from its source; what the viewer makes
// of bytes that are no number, or of a number out of range, is a caution.
std::optional<std::string> ratingfield(std::string_view v, std::string& why, std::string& caution) {
  if (quoted(v)) {
    const std::string raw = fieldbytes(v);
    const bool widthok = (raw.size() == 2 && raw[1] != '.') || (raw.size() == 3 && raw[1] == '.');
    if (!widthok) {
      why = "rating \"" + raw +
            "\" is not a field's bytes; a quoted rating is 2 bytes, or 3 with a "
            "'.' second";
      return std::nullopt;
    }
    double value = 0;
    if (!fieldnumber(raw, value)) {
      caution = "\"" + raw + "\" is not a number; the viewer reads " +
                std::to_string(static_cast<int>(std::atof(raw.c_str())));
    } else if (value < 0 || value > 10) {
      caution = "a rating runs from 0 to 10; its bar shows no coloured square";
    }
    return raw;
  }
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t point = v.find('.');
  const std::string_view whole = v.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : v.substr(point + 1);
  bool ok = !whole.empty() && whole.size() <= 3;
  for (char c : whole) ok = ok && digit(c);
  for (char c : fraction) ok = ok && digit(c);
  if (point != std::string_view::npos && fraction.empty()) ok = false;
  if (!ok) {
    why = "rating '" + std::string(v) +
          "' is not a number; a rating is 0 to 10, with at most one "
          "decimal";
    return std::nullopt;
  }
  if (fraction.size() > 1) {
    static constexpr const char* kCounts[] = {"two", "three", "four", "five", "six"};
    const std::string count = fraction.size() - 2 < std::size(kCounts)
                                  ? kCounts[fraction.size() - 2]
                                  : std::to_string(fraction.size());
    why = "rating '" + std::string(v) + "' has " + count + " decimals; a rating has at most one";
    return std::nullopt;
  }
  const int w = std::atoi(std::string(whole).c_str());
  if (w > 10 || (w == 10 && !fraction.empty() && fraction != "0")) {
    why = "rating '" + std::string(v) + "' is over 10; a rating runs from 0 to 10";
    return std::nullopt;
  }
  if (fraction.empty() || w == 10) {
    char field[12];
    std::snprintf(field, sizeof field, "%02d", w);
    return std::string(field);
  }
  return std::to_string(w) + "." + std::string(fraction);
}

// A colour as written in the source, as the bytes of its field.
std::optional<std::string> colorfield(std::string_view v, std::string& why, std::string& caution) {
  if (quoted(v)) {
    const std::string raw = fieldbytes(v);
    double value = 0;
    if (raw.size() != 2) {
      why = "colour \"" + raw + "\" is not a field's bytes; a quoted colour is its field's 2 bytes";
      return std::nullopt;
    }
    if (!fieldnumber(raw, value, false)) {
      caution = "\"" + raw + "\" is not a number; the viewer reads " +
                std::to_string(std::atol(raw.c_str()));
    } else if (value < 0 || value > 99) {
      caution = "a colour runs from 0 to 99";
    }
    return raw;
  }
  int value = -1;
  bool digits = !v.empty() && v.size() <= 3;
  for (char c : v) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    value = std::atoi(std::string(v).c_str());
  } else {
    const std::string l = lower(v);
    const std::size_t on = l.find(" on ");
    const auto fg = parsecolorname(on == std::string::npos ? v : v.substr(0, on));
    std::optional<int> bg = 0;
    if (on != std::string::npos) bg = parsecolorname(v.substr(on + 4));
    if (!fg || !bg) {
      const std::string_view wrong =
          !fg ? (on == std::string::npos ? v : v.substr(0, on)) : v.substr(on + 4);
      why = "unknown colour '" + std::string(wrong) +
            "'; a colour is a number from 0 to 99 or a name, with an optional 'on' and a "
            "background; the names are";
      for (int i = 0; i < 16; ++i) why += std::string(i == 0 ? " " : ", ") + kColorNames[i];
      return std::nullopt;
    }
    if (*bg > 7) {
      why = "background '" + std::string(v.substr(on + 4)) +
            "' is a bright colour; a background is one of the eight dark colours, black to "
            "lightgrey";
      return std::nullopt;
    }
    value = *fg + 16 * *bg;
  }
  if (value > 99) {
    const std::string number = std::to_string(value);
    why = "colour '" + std::string(v) + "' is " + (v == number ? "" : number + ", ") +
          "over 99; a colour is stored in two digits, 0 to 99";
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
  std::vector<std::string_view> chars;
  while (!line.empty()) {
    char32_t cp = 0;
    const std::size_t n = utf8::decode(line, cp);
    chars.push_back(line.substr(0, n));
    line.remove_prefix(n);
  }
  std::size_t start = 0;
  while (chars.size() - start > static_cast<std::size_t>(kTextColumns)) {
    std::size_t cut = start + kTextColumns;
    std::size_t space = cut;
    while (space > start && chars[space] != " ") --space;
    std::size_t next = cut;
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
  pieces.push_back(rest);
  return pieces;
}

int columns(std::string_view utf8) {
  int n = 0;
  while (!utf8.empty()) {
    char32_t cp = 0;
    utf8.remove_prefix(utf8::decode(utf8, cp));
    ++n;
  }
  return n;
}

}  // namespace

std::string colorname(int value) {
  const int fg = value & 15;
  const int bg = (value >> 4) & 7;
  std::string name = kColorNames[fg];
  if (bg != 0 || (value & 0x80) != 0) name += std::string(" on ") + kColorNames[bg];
  return name;
}

namespace {

// What the header lines gave: each field's bytes, in kSourceKeys order.
struct HeaderValues {
  std::array<std::string, kSourceKeys.size()> fields;
  std::array<int, kSourceKeys.size()> lines{};  // the line each key stood on; 0: missing
};

const SourceKey* findkey(const std::string& key) {
  for (const SourceKey& k : kSourceKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

// A name's bytes: its text converted to CP437, and escaped bytes as they
// stand, but for the byte that ends a name.
std::string namebytes(Packer& p, std::string_view value, int lineno, int valuecolumn) {
  if (!quoted(value)) return p.convert(value, lineno, valuecolumn, true);
  std::string bytes;
  for (const Piece& piece : unescape(value.substr(1, value.size() - 2), valuecolumn + 1)) {
    if (!piece.raw) {
      bytes += p.convert(piece.text, lineno, piece.column, true);
    } else if (static_cast<std::uint8_t>(piece.text[0]) == kNameEnd) {
      p.error(lineno, piece.column, "the byte 19 ends a name and can't be part of one");
    } else {
      bytes += piece.text;
    }
  }
  return bytes;
}

// A name's bytes, with an error for one too long outside quotes and a
// warning for what the title line can't show.
std::string namefield(Packer& p, const SourceKey& k, std::string_view value, int lineno,
                      int valuecolumn) {
  std::string field = namebytes(p, value, lineno, valuecolumn);
  const int first = valuecolumn + (quoted(value) ? 1 : 0);
  if (field.size() > static_cast<std::size_t>(kNameBytes) && !quoted(value)) {
    p.error(lineno, first + kNameBytes,
            "name '" + std::string(value) + "' has " + std::to_string(field.size()) +
                " bytes; a name holds at most 29");
  } else if (field.size() > static_cast<std::size_t>(kNameBytes)) {
    // In quotes the bytes are kept as they stand, so that every file can be
    // written from its source; the viewer shows the first 29.
    p.warning(
        lineno, first + kNameBytes,
        "the name has " + std::to_string(field.size()) + " bytes; the viewer shows the first 29");
  } else if (k.index == 0 && field.size() > static_cast<std::size_t>(kReviewerFits)) {
    p.warning(lineno, first + kReviewerFits,
              "the reviewer name has " + std::to_string(field.size()) +
                  " bytes: past 17 the title line runs over the frame's top-right corner, "
                  "and from 19 on it wraps onto the frame's left edge in the next row");
  }
  return field;
}

// Parses one "key: value" line into values.
void headerline(Packer& p, std::string_view line, int lineno, HeaderValues& values) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    p.error(lineno, 1,
            "'" + std::string(line.substr(0, 40)) + "' has no ':'; a header line is 'key: value'");
    return;
  }
  const std::string key = lower(trim(line.substr(0, colon)));
  const std::string_view value = trim(line.substr(colon + 1));
  std::size_t valuestart = colon + 1;
  while (valuestart < line.size() && (line[valuestart] == ' ' || line[valuestart] == '\t')) {
    ++valuestart;
  }
  const int valuecolumn = columns(line.substr(0, valuestart)) + 1;
  const SourceKey* k = findkey(key);
  if (!k) {
    p.error(lineno, 1, "unknown key '" + key + "'");
    return;
  }
  const auto slot = static_cast<std::size_t>(k - kSourceKeys.data());
  if (values.lines[slot] != 0) {
    p.error(
        lineno, 1,
        "'" + key + "' is given twice (first on line " + std::to_string(values.lines[slot]) + ")");
    return;
  }
  values.lines[slot] = lineno;
  std::string why, caution;
  std::optional<std::string> field;
  switch (k->kind) {
    case FieldKind::kRating: field = ratingfield(value, why, caution); break;
    case FieldKind::kColor: field = colorfield(value, why, caution); break;
    case FieldKind::kName: field = namefield(p, *k, value, lineno, valuecolumn); break;
  }
  if (!caution.empty()) p.warning(lineno, valuecolumn, caution);
  if (field) {
    values.fields[slot] = *field;
  } else {
    p.error(lineno, valuecolumn, why);
  }
}

// Every key the header must give, missing ones named at the blank line.
void requirekeys(Packer& p, const HeaderValues& values, int blankline) {
  for (std::size_t k = 0; k < kSourceKeys.size(); ++k) {
    if (values.lines[k] == 0) {
      p.error(blankline, 0, std::string("the header has no '") + kSourceKeys[k].key + "'");
    }
  }
}

// The header's bytes: the fields in file order, each name ended by byte 19.
std::string headerbytes(const HeaderValues& values) {
  std::string header;
  for (std::size_t k = 0; k < kSourceKeys.size(); ++k) {
    header += values.fields[k];
    if (kSourceKeys[k].kind == FieldKind::kName) header += static_cast<char>(kNameEnd);
  }
  return header;
}

// Where each piece of the text starts: its offset in the text, its source line.
using LineStarts = std::vector<std::pair<std::size_t, int>>;

// The text: each source line becomes a line ending in CR LF; a last line
// without a line end in the source has none in the file either.
std::string textbytes(Packer& p, const std::vector<std::string_view>& lines, std::size_t first,
                      bool ended, const PackOptions& options, LineStarts& starts) {
  std::string text;
  for (std::size_t t = first; t < lines.size(); ++t) {
    const int lineno = static_cast<int>(t) + 1;
    const bool last = t + 1 == lines.size();
    std::vector<std::string> pieces{std::string(lines[t])};
    const int width = columns(lines[t]);
    if (options.wrap) {
      pieces = wrapline(lines[t]);
    } else if (width > kRowCells) {
      p.warning(lineno, kRowCells + 1,
                "the line is " + std::to_string(width) + " columns wide: " + kLineRule +
                    "; the screen splits it after column 76 (--wrap wraps it at word "
                    "boundaries)");
    } else if (width == kRowCells) {
      p.warning(lineno, kRowCells,
                std::string("the line is 76 columns wide: ") + kLineRule +
                    "; its break takes the next row, left empty (--wrap keeps lines within 75 "
                    "columns)");
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      starts.emplace_back(text.size(), lineno);
      text += p.convert(pieces[k], lineno, 1, false);
      if (!last || ended || k + 1 < pieces.size()) text += "\r\n";
    }
  }
  return text;
}

// Lays the file out as the viewer does; an error at the source line where
// the viewer's buffer runs full.
void checkcapacity(Packer& p, const std::string& file, const LineStarts& starts) {
  auto review = std::make_unique<psri::Review>();
  LoadReport report;
  psri::loadreview(*review, file, &report);
  if (!report.stats.cut) return;
  int line = 0;
  for (const auto& [offset, lineno] : starts) {
    if (offset <= static_cast<std::size_t>(report.stats.textread)) line = lineno;
  }
  p.error(line, 0,
          "the text is longer than the viewer holds (" + std::to_string(kMaxRows) +
              " rows of 76 columns, each line break counting); it would be cut here");
}

// Whether a header line is the "codepage:" key's, and its value.
bool codepageline(std::string_view line, std::string_view& value) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || lower(trim(line.substr(0, colon))) != kCodePageKey) {
    return false;
  }
  value = trim(line.substr(colon + 1));
  if (quoted(value)) value = value.substr(1, value.size() - 2);
  return true;
}

}  // namespace

std::string unknowncodepage(std::string_view value) {
  return "unknown code page '" + std::string(value) + "'; the code pages are " + codepage::keys();
}

const codepage::CodePage* sourcecodepage(std::string_view source, std::string& why) {
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  bool ended = false;
  for (const std::string_view line : splitlines(source, ended)) {
    if (trim(line).empty()) break;
    std::string_view value;
    if (!codepageline(line, value)) continue;
    const codepage::CodePage* page = codepage::named(value);
    if (!page) why = unknowncodepage(value);
    return page;
  }
  return &codepage::standard();
}

bool pack(std::string_view source, const PackOptions& options, std::string& file,
          std::vector<Diagnostic>& diagnostics) {
  Packer p(diagnostics, options.translit);
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);  // a byte-order mark
  bool ended = false;
  const std::vector<std::string_view> lines = splitlines(source, ended);

  // The code page first: the names before its key are written in it too.
  const codepage::CodePage* page = options.codepage;
  int pageline = 0;
  for (std::size_t h = 0; h < lines.size() && !trim(lines[h]).empty(); ++h) {
    std::string_view value;
    if (!codepageline(lines[h], value)) continue;
    const int lineno = static_cast<int>(h) + 1;
    if (pageline != 0) {
      p.error(lineno, 1,
              std::string("'") + kCodePageKey + "' is given twice (first on line " +
                  std::to_string(pageline) + ")");
      continue;
    }
    pageline = lineno;
    const codepage::CodePage* named = codepage::named(value);
    if (!named) {
      p.error(lineno, 1, unknowncodepage(value));
    } else if (options.codepage && named != options.codepage) {
      p.error(lineno, 1,
              "the source is written in " + std::string(named->name) + ", not in " +
                  std::string(options.codepage->name) + " as --codepage says");
    } else {
      page = named;
    }
  }
  p.writein(page ? *page : codepage::standard());

  HeaderValues values;
  std::size_t i = 0;
  for (; i < lines.size() && !trim(lines[i]).empty(); ++i) {
    std::string_view value;
    if (trim(lines[i]).front() == '#' || codepageline(lines[i], value)) continue;
    headerline(p, lines[i], static_cast<int>(i) + 1, values);
  }
  if (i == lines.size()) {
    p.error(static_cast<int>(lines.size()), 0, "no blank line between the header and the text");
    return false;
  }
  requirekeys(p, values, static_cast<int>(i) + 1);
  LineStarts starts;
  const std::string text = textbytes(p, lines, i + 1, ended, options, starts);
  if (p.failed()) return false;
  const std::string whole = headerbytes(values) + text;
  checkcapacity(p, whole, starts);
  if (p.failed()) return false;
  file = whole;
  return true;
}

const char* transliteration(char32_t cp) noexcept {
  for (const Translit& t : kTranslits) {
    if (t.from == cp) return t.to;
  }
  return nullptr;
}

}  // namespace psri::tool
