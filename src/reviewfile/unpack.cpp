// SPDX-License-Identifier: MIT
// unpack: a review file's bytes back to their readable source.
#include <cstdio>
#include <cstdlib>

#include "layout/formatter.hpp"
#include "platform/codepages.hpp"
#include "platform/utf8.hpp"
#include "review/header.hpp"
#include "reviewfile/fields.hpp"
#include "reviewfile/reviewfile.hpp"
#include "reviewfile/reviewsource.hpp"

namespace psri::tool {

std::string quotebytes(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

namespace {

bool alldigits(std::string_view f) {
  for (const char c : f) {
    if (c < '0' || c > '9') return false;
  }
  return !f.empty();
}

// A rating field as the source writes it: plain when pack gives back the
// same bytes, quoted otherwise.
std::string ratingvalue(std::string_view f) {
  if (f.size() == 2 && alldigits(f) && std::atoi(std::string(f).c_str()) <= 10) {
    return std::to_string(std::atoi(std::string(f).c_str()));
  }
  if (f.size() == 3 && alldigits(f.substr(0, 1)) && f[1] == '.' && alldigits(f.substr(2))) {
    return std::string(f);
  }
  return quotebytes(f);
}

std::string colorvalue(std::string_view f) {
  if (f.size() == 2 && alldigits(f)) return colorname(std::atoi(std::string(f).c_str()));
  return quotebytes(f);
}

// A name as the source writes it: its characters as UTF-8, quoted when
// blanks at its ends or quotes around it would otherwise be lost, and with
// escapes where it holds control bytes, which the source can't show.
std::string namevalue(std::string_view bytes, const codepage::CodePage& page) {
  bool control = false;
  for (const char c : bytes) control = control || static_cast<std::uint8_t>(c) < 0x20;
  std::string u;
  std::string quotedform = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    char glyph[4];
    const std::string g(glyph, utf8::encode(codepage::glyph(page, b), glyph));
    u += g;
    if (b < 0x20) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      quotedform += hex;
    } else if (c == '"' || c == '\\') {
      quotedform += '\\';
      quotedform += c;
    } else {
      quotedform += g;
    }
  }
  quotedform += '"';
  // A name over 29 bytes is taken whole only in quotes.
  const bool needquotes = control || bytes.size() > static_cast<std::size_t>(kNameBytes) ||
                          (!u.empty() && (u.front() == ' ' || u.back() == ' ' ||
                                          (u.front() == '"' && u.back() == '"' && u.size() > 1)));
  return needquotes ? quotedform : u;
}

}  // namespace

std::string unpack(std::string_view bytes, std::vector<std::string>& notes,
                   const codepage::CodePage& page) {
  const auto review = loadreviewfile(std::string(bytes), static_cast<std::int64_t>(bytes.size()));
  const HeaderLayout& layout = review->report.layout;
  if (layout.truncated) notes.push_back("the file ends inside the header");

  std::string source;
  if (&page != &codepage::standard()) {
    source += std::string(kCodePageKey) + ": " + std::string(page.key) + "\n";
  }
  for (const SourceKey& k : kSourceKeys) {
    std::string value;
    switch (k.kind) {
      case FieldKind::kRating:
        value = ratingvalue(review->field(layout.rates[static_cast<std::size_t>(k.index)]));
        break;
      case FieldKind::kColor:
        value = colorvalue(review->field(layout.colors[static_cast<std::size_t>(k.index)]));
        break;
      case FieldKind::kName:
        value = k.index == 0 ? namevalue(review->name(layout.authorname, layout.authorlength), page)
                             : namevalue(review->name(layout.gamename, layout.gamelength), page);
        break;
    }
    source += std::string(k.key) + ": " + value + "\n";
  }
  source += "\n";

  const std::string_view text = review->text();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b == 13) {
      source += "\n";
      if (i + 1 < text.size() && text[i + 1] != '\n') {
        notes.push_back("a line break at text byte " + std::to_string(i) +
                        " skips the byte after it, which the source can't keep");
      } else if (i + 1 == text.size()) {
        notes.push_back("the text ends with a carriage return alone; pack writes CR LF");
      }
      ++i;
      continue;
    }
    char u[4];
    source.append(u, utf8::encode(b == 0 ? kNullPicture : codepage::glyph(page, b), u));
  }
  if (review->report.stats.cut) {
    notes.push_back("the text is longer than the viewer holds (" + std::to_string(kMaxRows) +
                    " rows), so pack will refuse this source until it is shortened");
  }
  return source;
}

}  // namespace psri::tool
