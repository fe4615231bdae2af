// SPDX-License-Identifier: MIT
#include "terminal/glyphs.hpp"

#include "platform/codepages.hpp"
#include "platform/latin.hpp"

namespace psri {

namespace {

constexpr std::array<Glyph, 256> makeutf8() {
  std::array<Glyph, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b].length = static_cast<std::uint8_t>(
        utf8::encode(cp437::display(static_cast<std::uint8_t>(b)), table[b].bytes.data()));
  }
  return table;
}

constexpr std::array<Glyph, 256> kUtf8 = makeutf8();

// The ASCII stand-in of each byte outside 0x20-0x7E, by the glyph's look.
// Row by row: 0x00-0x1F (the pictures), then 0x80-0xFF.
constexpr char kLow[33] = " oo*+++*#oooodd*><|!PS-|^v><L-^v";  // ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄
                                                               // ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
constexpr char kHigh[129] =
    "CueaaaaceeeiiiAA"   // 0x80 Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"   // 0x90 É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--//!<>"   // 0xA0 á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|+++++||+++++"   // 0xB0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "+++++++++++++=++"   // 0xC0 └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++##][#"   // 0xD0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGpSsutOOOd8oen"   // 0xE0 α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><()/~o..vn2# ";  // 0xF0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp

// The line-drawing name of each box-drawing byte; double lines take the
// single ones' names, the set having no others.
constexpr char linename(std::uint8_t b) {
  switch (b) {
    case 0xB3:
    case 0xBA: return 'x';  // │ ║
    case 0xC4:
    case 0xCD: return 'q';  // ─ ═
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6: return 'l';  // ┌ ╔ ╒ ╓
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8: return 'k';  // ┐ ╗ ╖ ╕
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4: return 'm';  // └ ╚ ╙ ╘
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE: return 'j';  // ┘ ╝ ╜ ╛
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7: return 't';  // ├ ╠ ╞ ╟
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6: return 'u';  // ┤ ╣ ╡ ╢
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2: return 'w';  // ┬ ╦ ╤ ╥
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0: return 'v';  // ┴ ╩ ╧ ╨
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8: return 'n';  // ┼ ╬ ╫ ╪
    default: return 0;
  }
}

// The ASCII letter a Cyrillic or Greek letter sounds like, or 0.
char soundletter(char32_t c) {
  // а to я, then α to ω (ς among them).
  constexpr const char* kCyrillic = "abvgdezzijklmnoprstufhccss'y'eua";
  constexpr const char* kGreek = "abgdezi8iklmnxoprsstyfxyw";
  const auto upper = [](char l) { return l >= 'a' && l <= 'z' ? static_cast<char>(l - 32) : l; };
  if (c >= 0x410 && c <= 0x42F) return upper(kCyrillic[c - 0x410]);
  if (c >= 0x430 && c <= 0x44F) return kCyrillic[c - 0x430];
  if (c == 0x401) return 'E';
  if (c == 0x451) return 'e';
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return upper(kGreek[c - 0x391]);
  if (c >= 0x3B1 && c <= 0x3C9) return kGreek[c - 0x3B1];
  switch (c) {
    case 0x3AC: return 'a';
    case 0x3AD: return 'e';
    case 0x3AE:
    case 0x3AF:
    case 0x3CA: return 'i';
    case 0x3CC: return 'o';
    case 0x3CD:
    case 0x3CB: return 'y';
    case 0x3CE: return 'w';
    default: return 0;
  }
}

// The code page 437 byte with the glyph, or -1.
int byte437(char32_t glyph) {
  for (int b = 0x80; b < 0x100; ++b) {
    if (cp437::kGlyphs[static_cast<std::size_t>(b)] == glyph) return b;
  }
  return -1;
}

}  // namespace

const std::array<Glyph, 256>& utf8glyphs() noexcept {
  return kUtf8;
}

std::array<Glyph, 256> utf8glyphs(const codepage::CodePage& page) noexcept {
  std::array<Glyph, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b].length = static_cast<std::uint8_t>(
        utf8::encode(codepage::display(page, static_cast<std::uint8_t>(b)), table[b].bytes.data()));
  }
  return table;
}

std::array<Glyph, 256> asciiglyphs(bool linedrawing, const codepage::CodePage& page) noexcept {
  std::array<Glyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(i);
    Glyph& g = table[i];
    g.length = 1;
    // A byte of 0x80-0xFF stands in as code page 437's byte of the same
    // glyph would; a letter 437 lacks, as its plain letter.
    int as = b;
    if (b >= 0x80 && &page != &codepage::standard()) {
      const char32_t glyph = codepage::glyph(page, b);
      as = byte437(glyph);
      if (as < 0) {
        const char plain = latin::plainletter(glyph);
        const char sound = soundletter(glyph);
        g.bytes[0] = plain ? plain : sound ? sound : glyph == 0x00AD ? '-' : '?';
        continue;
      }
    }
    const auto a = static_cast<std::uint8_t>(as);
    if (a >= 0x20 && a < 0x7F) {
      g.bytes[0] = static_cast<char>(a);
    } else if (a < 0x20) {
      g.bytes[0] = kLow[a];
    } else if (a == 0x7F) {
      g.bytes[0] = '^';  // ⌂
    } else {
      g.bytes[0] = kHigh[a - 0x80];
    }
    if (linedrawing && linename(a) != 0) {
      g.bytes[0] = linename(a);
      g.linedrawing = true;
    }
  }
  return table;
}

}  // namespace psri
