// SPDX-License-Identifier: MIT
#include "reviewfile/json.hpp"

#include <nlohmann/json.hpp>

namespace psri::tool {

namespace {

// The characters past ASCII's controls that a terminal or a text shown
// to a reader still takes as controls: DEL, the C1 controls (U+009B is
// CSI), the line and paragraph separators, and the marks and overrides
// that turn text's direction. JSON allows them raw; they go as \u escapes.
bool controlat(std::string_view s, std::size_t i, std::size_t& length, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (b(0) == 0x7F) {
    length = 1;
    cp = 0x7F;
    return true;
  }
  if (b(0) == 0xC2 && i + 1 < s.size() && b(1) >= 0x80 && b(1) <= 0x9F) {
    length = 2;
    cp = b(1);
    return true;
  }
  if (b(0) == 0xD8 && i + 1 < s.size() && b(1) == 0x9C) {  // U+061C, the Arabic letter mark
    length = 2;
    cp = 0x061C;
    return true;
  }
  if (b(0) == 0xE2 && i + 2 < s.size() && (b(1) == 0x80 || b(1) == 0x81)) {
    cp = 0x2000 + ((b(1) & 0x3F) << 6) + (b(2) & 0x3F);
    length = 3;
    return cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
  }
  return false;
}

}  // namespace

std::string escapedcontrols(std::string text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t length = 0;
    char32_t cp = 0;
    if (!controlat(text, i, length, cp)) continue;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
    out.append(text, from, i - from).append(escape);
    from = i + length;
    i += length - 1;
  }
  if (from == 0) return text;
  return out.append(text, from, std::string::npos);
}

std::string jsonstring(std::string_view text) {
  // Printable ASCII but the quote and the backslash needs no escape: most
  // names and hashes are only that, and go without a json value's making.
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (plain) return "\"" + std::string(text) + "\"";
  return escapedcontrols(nlohmann::json(std::string(text))
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace psri::tool
