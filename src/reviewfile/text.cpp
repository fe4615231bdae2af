// SPDX-License-Identifier: MIT
#include "reviewfile/text.hpp"

#include <cstdio>

#include "reviewfile/reviewsource.hpp"

namespace psri::tool {

namespace {

// Characters that change the order in which a terminal shows the text
// around them (marks, embeddings, overrides and isolates), or break its
// line where no line ends (the line and paragraph separators).
bool reorders(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t used = utf8::decode(text, cp);
    const bool malformed = cp == 0xFFFD && used == 1;
    char escape[12];
    if (malformed || cp < 0x20 || cp == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[0]));
      out += escape;
    } else if ((cp >= 0x80 && cp <= 0x9F) || reorders(cp)) {
      std::snprintf(escape, sizeof escape, "U+%04X", static_cast<unsigned>(cp));
      out += escape;
    } else {
      out.append(text.substr(0, used));
    }
    text.remove_prefix(used);
  }
  return out;
}

void reportdiagnostics(const std::string& source, const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) {
    std::string where = source;
    if (d.line > 0) where += ":" + std::to_string(d.line);
    if (d.column > 0) where += ":" + std::to_string(d.column);
    const std::string line = printable(where) + ": " +
                             (d.error  ? "error: "
                              : d.note ? "note: "
                                       : "warning: ") +
                             printable(d.message) + "\n";
    std::fputs(line.c_str(), stderr);
  }
}

namespace {

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += continuation(c) ? 0 : 1;
  return n;
}

}  // namespace

std::string cutright(std::string_view text, std::size_t width) {
  if (characters(text) <= width) return std::string(text);
  std::size_t keep = 0, at = 0;
  while (at < text.size() && keep + 3 < width) {
    ++at;
    while (at < text.size() && continuation(text[at])) ++at;
    ++keep;
  }
  return std::string(text.substr(0, at)) + "...";
}

std::string cutleft(std::string_view text, std::size_t width) {
  if (characters(text) <= width) return std::string(text);
  std::size_t keep = 0, at = text.size();
  while (at > 0 && keep + 3 < width) {
    --at;
    while (at > 0 && continuation(text[at])) --at;
    ++keep;
  }
  return "..." + std::string(text.substr(at));
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters < width) out.append(width - characters, ' ');
  return out;
}

}  // namespace psri::tool
