// SPDX-License-Identifier: MIT
// Whether the user's locale speaks UTF-8, told by its name.
#pragma once

#include <cctype>
#include <string_view>

namespace psri {

// The character set of the locale that LC_ALL, LC_CTYPE and LANG name, in
// that order (the first set and not empty), is UTF-8: its name's codeset
// is "UTF-8" or "utf8", in any case. The name is read rather than the
// locale loaded: a terminal whose user asks for UTF-8 takes UTF-8 even on
// a machine (reached over ssh, say) that lacks that locale, and the
// program needs no locale data in memory.
[[nodiscard]] inline bool utf8locale(const char* lcall, const char* lcctype,
                                     const char* lang) noexcept {
  const char* name = lcall && *lcall ? lcall : lcctype && *lcctype ? lcctype : lang ? lang : "";
  std::string_view locale(name);
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));  // a modifier follows the codeset
  std::size_t letters = 0;
  char folded[8] = {};
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    if (letters == sizeof folded) return false;
    folded[letters++] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::string_view(folded, letters) == "utf8";
}

}  // namespace psri
