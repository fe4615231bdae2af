// SPDX-License-Identifier: MIT
#include "reviewfile/check.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "layout/formatter.hpp"
#include "platform/codepages.hpp"
#include "platform/utf8.hpp"
#include "review/header.hpp"
#include "reviewfile/fields.hpp"
#include "reviewfile/json.hpp"
#include "reviewfile/reviewsource.hpp"
#include "reviewfile/text.hpp"

namespace psri::tool {

namespace {

using nlohmann::json;

std::string hexbyte(std::uint8_t b) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[b >> 4], kHex[b & 15]};
}

// The field's bytes in hex, long names shortened to their first seven and
// their last.
std::string hexbytes(std::string_view bytes) {
  std::string out;
  const std::size_t shown = bytes.size() > 8 ? 7 : bytes.size();
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ' ';
    out += hexbyte(static_cast<std::uint8_t>(bytes[i]));
  }
  if (bytes.size() > shown) out += " ... " + hexbyte(static_cast<std::uint8_t>(bytes.back()));
  return out;
}

std::string allhex(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += hexbyte(static_cast<std::uint8_t>(bytes[i]));
  }
  return out;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// An offset in the listing's first column, six wide.
std::string rightaligned(std::int64_t offset) {
  const std::string digits = std::to_string(offset);
  return std::string(digits.size() < 6 ? 6 - digits.size() : 0, ' ') + digits;
}

// check --json's documents are written by hand, each object's members in
// the byte order of their names, as nlohmann::json writes an object: its
// trees of std::map nodes made and freed for every field took some two
// fifths of check --json's time (perf, over 10,000 files). Strings
// (jsonstring) and fractional numbers still come out as nlohmann's own
// writer gives them, so escapes, invalid UTF-8 and number forms are exactly
// as before; a unit test holds every document to nlohmann's reading and
// writing of it.
std::string jsonnumber(double v) {
  return json(v).dump();
}

// An object's members, given in the byte order of their names.
class JsonObject {
 public:
  JsonObject& raw(const char* key, std::string_view value) {
    text_ += text_.size() > 1 ? ",\"" : "\"";
    text_ += key;
    text_ += "\":";
    text_ += value;
    return *this;
  }
  JsonObject& string(const char* key, std::string_view value) {
    return raw(key, jsonstring(value));
  }
  JsonObject& integer(const char* key, std::int64_t value) {
    return raw(key, std::to_string(value));
  }
  [[nodiscard]] std::string done() { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

std::string at(std::int64_t offset) {
  return "offset " + std::to_string(offset) + ": ";
}

const char* controleffect(std::uint8_t b) {
  switch (b) {
    case 0: return "ends it as printed";
    case 7: return "rings the bell instead of showing";
    case 8: return "steps back a column instead of showing";
    case 10: return "moves down a row instead of showing";
    case 13: return "returns to column 1 instead of showing";
    default: return "shows as a picture";
  }
}

struct Checker {
  const ReviewFile& r;
  CheckParts parts;
  CheckReport report;
  std::string fields;  // the fields' JSON objects, comma-separated

  void field(const std::string& object) {
    if (!fields.empty()) fields += ',';
    fields += object;
  }

  // A row of the listing, its value made only when there is one to write.
  template <typename Value>
  void line(const HeaderField& f, const std::string& label, const Value& value) {
    if (!parts.listing) return;
    report.listing += rightaligned(f.offset) + "  " + padded(hexbytes(r.field(f)), 30) + " " +
                      padded(label, 19) + " " + value() + "\n";
  }
  void warn(std::string w) { report.warnings.push_back(std::move(w)); }

  void rating(const SourceKey& k) {
    const HeaderField& f = r.report.layout.rates[static_cast<std::size_t>(k.index)];
    const double v = r.loaded.header.rates[static_cast<std::size_t>(k.index)];
    line(f, k.label, [&] { return number(v); });
    const std::string bytes(r.field(f));
    double parsed = 0;
    const std::string name = std::string(k.label).substr(0, std::string(k.label).find(' '));
    if (f.length > 0 && !fieldnumber(bytes, parsed)) {
      warn(at(f.offset) + "the " + name + " rating \"" + codepage::displayed(*r.codepage, bytes) +
           "\" is not a number; the viewer reads " + number(v));
    } else if (v < 0 || v > 10) {
      warn(at(f.offset) + "the " + name + " rating " + number(v) +
           " lies outside 0-10; its bar shows " +
           (v < 0 && v > -1 ? "a grey square left of the bar" : "no coloured square"));
    }
    if (parts.json) {
      field(JsonObject()
                .string("bytes", allhex(bytes))
                .string("field", k.key)
                .integer("offset", f.offset)
                .string("text", codepage::displayed(*r.codepage, bytes))
                .raw("value", jsonnumber(v))
                .done());
    }
  }

  void color(const SourceKey& k, std::int16_t value) {
    const HeaderField& f = r.report.layout.colors[static_cast<std::size_t>(k.index)];
    const int attr = value & 0xFF;
    line(f, k.label, [&] { return std::to_string(value) + ", " + colorname(attr); });
    const std::string bytes(r.field(f));
    double parsed = 0;
    if (f.length > 0 && !fieldnumber(bytes, parsed, false)) {
      warn(at(f.offset) + "the " + k.label + " \"" + codepage::displayed(*r.codepage, bytes) +
           "\" is not a number; the viewer reads " + std::to_string(value) + ", " +
           colorname(attr));
    } else if ((attr & 15) == ((attr >> 4) & 7)) {
      warn(at(f.offset) + "the " + k.label + " is " + colorname(attr) +
           ": what it colours can't be seen");
    }
    if (parts.json) {
      field(JsonObject()
                .integer("attribute", attr)
                .string("bytes", allhex(bytes))
                .string("field", k.key)
                .string("name", colorname(attr))
                .integer("offset", f.offset)
                .string("text", codepage::displayed(*r.codepage, bytes))
                .integer("value", value)
                .done());
    }
  }

  void name(const SourceKey& k) {
    const HeaderLayout& layout = r.report.layout;
    const HeaderField& f = k.index == 0 ? layout.authorname : layout.gamename;
    const std::int16_t length = k.index == 0 ? layout.authorlength : layout.gamelength;
    const std::string_view bytes = r.name(f, length);
    line(f, k.label, [&] {
      return "\"" + codepage::displayed(*r.codepage, bytes) + "\" (" + std::to_string(length) +
             " bytes)";
    });
    if (length > kNameBytes) {
      warn(at(f.offset) + "the " + k.label + " has " + std::to_string(length) +
           " bytes; the viewer keeps the first " + std::to_string(kNameBytes));
    } else if (k.index == 0 && length > kReviewerFits) {
      warn(at(f.offset) + "the reviewer name has " + std::to_string(length) +
           " bytes: past 17 the title line runs over the frame's top-right corner, and from 19 "
           "on it wraps onto the frame's left edge in the next row");
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      if (b >= 0x20) continue;
      warn(at(f.offset + static_cast<std::int32_t>(i)) + "the " + k.label +
           " holds the control byte " + std::to_string(b) + ", which " + controleffect(b));
      break;
    }
    if (parts.json) {
      field(JsonObject()
                .string("bytes", allhex(bytes))
                .string("field", k.key)
                .integer("length", length)
                .integer("offset", f.offset)
                .string("text", codepage::displayed(*r.codepage, bytes))
                .done());
    }
  }

  void text() {
    const std::int32_t textstart = r.report.textstart;
    const std::int64_t textlength = r.size - textstart;
    const int rows = r.wholerows / kRowCells;
    if (parts.listing) {
      report.listing += rightaligned(textstart) + "  " + padded("", 30) + " " + padded("text", 19) +
                        " " + std::to_string(textlength) + " bytes, " + std::to_string(rows) +
                        " rows of the " + std::to_string(kMaxRows) + " the viewer holds\n";
    }
    if (r.report.stats.cut) {
      warn(at(textstart + r.report.stats.textread) + "the text is cut here: the viewer holds " +
           std::to_string(kMaxRows) + " rows of 76 columns, and the " +
           std::to_string(textlength - r.report.stats.textread) +
           " bytes after this are not shown; its unpacked source won't pack until it is "
           "shortened");
    }
    const std::string_view t = r.text();
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '\r') continue;
      const std::int64_t offset = textstart + static_cast<std::int64_t>(i);
      if (i + 1 == t.size() && offset + 1 == r.size) {
        warn(at(offset) + "the text ends with a carriage return without its line feed");
      } else if (i + 1 < t.size() && t[i + 1] != '\n') {
        warn(at(offset) + "a carriage return is followed by byte " +
             std::to_string(static_cast<unsigned char>(t[i + 1])) +
             ", not a line feed; the viewer skips that byte unseen");
      }
      ++i;  // the byte after a CR is never looked at
    }
    if (r.size > static_cast<std::int64_t>(r.bytes.size())) {
      warn(at(static_cast<std::int64_t>(r.bytes.size())) +
           "psri-tool reads no more of a file "
           "than its first " +
           std::to_string(r.bytes.size() >> 20) +
           " MiB, far more than the viewer shows; the rest was not looked at");
    }
  }
};

}  // namespace

namespace {

bool validutf8(std::string_view text) {
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t n = utf8::decode(text, cp);
    if (cp == 0xFFFD && n == 1) return false;
    text.remove_prefix(n);
  }
  return true;
}

// A document's "file": the name as given, which JSON holds as UTF-8; a name
// that is not UTF-8 comes with its bytes in hex too, so that a script can
// open that file again.
std::string hexname(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : name) {
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

json fileentry(std::string_view name) {
  json document = json::object();
  document["file"] = std::string(name);
  if (!validutf8(name)) document["file_bytes"] = hexname(name);
  return document;
}

std::string dumped(const json& document) {
  return escapedcontrols(document.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::string unreadablejson(std::string_view name, std::string_view why) {
  json document = fileentry(name);
  document["error"] = std::string(why);
  return dumped(document);
}

std::string unpackedjson(std::string_view name, const std::vector<Diagnostic>& diagnostics) {
  json document = fileentry(name);
  json list = json::array();
  for (const Diagnostic& d : diagnostics) {
    list.push_back({{"line", d.line},
                    {"column", d.column},
                    {"severity", d.error  ? "error"
                                 : d.note ? "note"
                                          : "warning"},
                    {"message", d.message}});
  }
  document["error"] = "the source does not pack";
  document["diagnostics"] = list;
  return dumped(document);
}

std::string codepagetext(const ReviewFile& r) {
  std::string out(r.codepage->name);
  if (r.guessed) {
    out += " (" + std::string(r.guess.language) + "), " + std::string(r.guess.word());
  }
  return out;
}

std::string codepagehint(const ReviewFile& r) {
  if (!r.guessed || r.codepage == &codepage::standard()) return "";
  return "its letters read as " + std::string(r.guess.language) + " in " +
         std::string(r.codepage->name) + ": view, render, unpack and site show it so with " +
         "--codepage " + std::string(r.codepage->key);
}

CheckReport check(const ReviewFile& r, std::string_view name, CheckParts parts) {
  Checker c{r, parts, {}, {}};
  const ReviewHeader& h = r.loaded.header;
  const std::int16_t colors[5] = {h.capscolor, h.lowcasecolor, h.numcolor, h.miscolor,
                                  h.scrollycolor};
  // A header cut by the file's end is warned of with its fields below.
  if (const char* why = notareview(r); why && !r.report.layout.truncated) {
    c.report.warnings.emplace_back(why);
  }
  if (parts.listing) {
    c.report.listing = std::to_string(r.size) + " bytes, " + codepagetext(r) + "\n";
    c.report.listing += "offset  " + padded("bytes", 30) + " " + padded("field", 19) + " value\n";
  }
  for (const SourceKey& k : kSourceKeys) {
    switch (k.kind) {
      case FieldKind::kRating: c.rating(k); break;
      case FieldKind::kColor: c.color(k, colors[k.index]); break;
      case FieldKind::kName: c.name(k); break;
    }
  }
  if (r.report.layout.truncated) {
    c.warn(at(static_cast<std::int64_t>(r.bytes.size())) + "the file ends inside the header");
  }
  c.text();
  if (parts.blankglyphs && !parts.blankglyphs->empty()) {
    const HeaderLayout& l = r.report.layout;
    const std::string bytes = std::string(r.name(l.gamename, l.gamelength)) +
                              std::string(r.name(l.authorname, l.authorlength)) +
                              std::string(r.text());
    for (const char32_t cp : *parts.blankglyphs) {
      const int byte = codepage::byteof(*r.codepage, cp);
      if (byte < 0 || bytes.find(static_cast<char>(byte)) == std::string::npos) continue;
      char code[40];
      std::snprintf(code, sizeof code, "U+%04X (byte %d)", static_cast<unsigned>(cp), byte);
      c.warn(std::string("pictures and pages draw ") + code + " of " +
             std::string(r.codepage->name) + " blank: their fonts have no glyph for it");
    }
  }
  if (!parts.json) return c.report;
  // Names and bytes that are not UTF-8 become U+FFFD in the document, which
  // is UTF-8 throughout; the raw bytes of every field are there in hex.
  std::string warnings = "[";
  for (const std::string& w : c.report.warnings) {
    warnings += (warnings.size() > 1 ? "," : "") + jsonstring(w);
  }
  JsonObject document;
  JsonObject page;
  page.string("codepage", r.codepage->key);
  if (r.guessed) {
    page.raw("confidence", jsonnumber(std::round(r.guess.confidence * 1000) / 1000))
        .string("language", r.guess.language);
  }
  document.raw("codepage", page.raw("guessed", r.guessed ? "true" : "false").done())
      .raw("fields", "[" + c.fields + "]")
      .string("file", name);
  if (!validutf8(name)) document.string("file_bytes", hexname(name));
  c.report.json = document.integer("size", r.size)
                      .raw("text", JsonObject()
                                       .integer("bytes", r.size - r.report.textstart)
                                       .raw("cut", r.report.stats.cut ? "true" : "false")
                                       .integer("offset", r.report.textstart)
                                       .integer("rows", r.wholerows / kRowCells)
                                       .done())
                      .raw("warnings", warnings + "]")
                      .done();
  return c.report;
}

CheckReport check(std::string_view file) {
  return check(*loadreviewfile(std::string(file), static_cast<std::int64_t>(file.size())));
}

// Why a file named review.dat plainly is no review file (a text file, an
// empty one), or null: its header runs past its end, or not one of its
// rating and colour fields is a number.
const char* notareview(const ReviewFile& review) {
  const HeaderLayout& l = review.report.layout;
  if (l.truncated) return "not a review file: it ends inside the header";
  for (const HeaderField& f : l.rates) {
    double v = 0;
    if (fieldnumber(std::string(review.field(f)), v)) return nullptr;
  }
  for (const HeaderField& f : l.colors) {
    double v = 0;
    if (fieldnumber(std::string(review.field(f)), v, false)) return nullptr;
  }
  return "not a review file: no rating or colour field is a number";
}

}  // namespace psri::tool
