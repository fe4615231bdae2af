// SPDX-License-Identifier: MIT
// The Latin letters with marks of U+00C0 to U+017F as the ASCII letters
// under them: for a name where only ASCII will do (a page's file name), and
// for a character code page 437 has no glyph for (the screen shows
// "Výběr 94" as "Vyber 94": it has neither ý nor ě).
#pragma once

namespace psri::latin {

inline constexpr const char* kPlain =
    "AAAAAAACEEEEIIII"   // U+00C0
    "DNOOOOO_OUUUUYTs"   // U+00D0
    "aaaaaaaceeeeiiii"   // U+00E0
    "dnooooo_ouuuuyty"   // U+00F0
    "AaAaAaCcCcCcCcDd"   // U+0100
    "DdEeEeEeEeEeGgGg"   // U+0110
    "GgGgHhHhIiIiIiIi"   // U+0120
    "IiJjJjKkkLlLlLlL"   // U+0130
    "lLlNnNnNnnNnOoOo"   // U+0140
    "OoOoRrRrRrSsSsSs"   // U+0150
    "SsTtTtTtUuUuUuUu"   // U+0160
    "UuUuWwYyYZzZzZzs";  // U+0170

// The plain letter of cp, or 0 where it has none ('_' in the table: the
// multiplication and division signs).
[[nodiscard]] constexpr char plainletter(char32_t cp) noexcept {
  if (cp < 0xC0 || cp > 0x17F) return 0;
  const char c = kPlain[cp - 0xC0];
  return c == '_' ? 0 : c;
}

}  // namespace psri::latin
