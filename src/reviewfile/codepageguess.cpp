// SPDX-License-Identifier: MIT
// The guess works on counts, not on the text: one pass over the bytes
// counts each byte of 0x80-0xFF by where it stands (beside an ASCII letter,
// among other such bytes only, or alone) and counts the ASCII words of
// each language's short list. Every pair of a code page and a language it
// served then scores those counts from tables made once, so that the
// guess costs the same small sum for any length of text.
//
// How the scores tell the close pairs apart:
// - Czech in 852 against Kamenický: the two put ě, ř, ů, č and ž in
//   different places, and each puts box drawing or letters Czech lacks
//   (ł, Ĺ) where the other has them; beside an ASCII letter box drawing is
//   scored as almost impossible, and a letter outside the language as rare.
// - Polish in 852 against Mazovia: the same for ą, ę, ł, ś, ż (852) against
//   their Mazovia places, where the other reads ć, Ń, ê or box drawing.
// - German in 437 against 850: ä, ö, ü, ß, Ä, Ö and Ü lie at the same bytes
//   in both, so a text of those reads alike in either, and the two are
//   one reading (the confidence counts readings, not code pages). Such a
//   tie goes to the first code page of the language's list: 437, which
//   German machines were sold with. A byte that reads differently (box
//   drawing in 437, a letter in 850) decides it: box drawing among letters
//   for 850's letters, box drawing alone for 437's.
#include "reviewfile/codepageguess.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace psri::tool {

namespace {

struct Letter {
  char32_t cp;  // lower case
  int weight;   // its share of the language's letters outside ASCII, roughly
};

// The languages the code pages served: each one's code pages, the first
// preferred where two read a text alike; the letters outside ASCII it
// writes, with weights; and its commonest short words in ASCII.
//
// The weights were written here for this guess, from letter counts of
// ordinary prose in each language, rounded: they need only rank a
// language's letters against each other and against the letters it never
// writes, not measure them.
struct Language {
  std::string_view name;
  std::string_view tag;  // as HTML's lang names it
  std::vector<std::string_view> pages;
  std::vector<Letter> letters;
  std::vector<std::string_view> words;
};

const std::vector<Language>& languages() {
  // A row of the table for each language, as written.
  // clang-format off
  static const std::vector<Language> kLanguages = {
      {"English", "en",
       {"437", "850"},
       {{U'é', 6}, {U'è', 1}, {U'ï', 1}, {U'ö', 1}, {U'ü', 1}, {U'ñ', 1}, {U'ç', 1}, {U'à', 1}},
       {"the", "and", "of", "to", "in", "is", "it", "that", "for", "with", "was", "on", "you",
        "are", "this", "but"}},
      {"German", "de",
       {"437", "850"},
       {{U'ä', 10}, {U'ö', 6}, {U'ü', 10}, {U'ß', 4}},
       {"der", "die", "und", "das", "ist", "nicht", "ein", "eine", "zu", "den", "von", "mit",
        "sich", "auf", "es", "dem", "im", "auch"}},
      {"French", "fr",
       {"437", "850", "863"},
       {{U'é', 30},
        {U'è', 5},
        {U'ê', 3},
        {U'à', 5},
        {U'â', 1},
        {U'ç', 2},
        {U'ô', 1},
        {U'î', 1},
        {U'ï', 1},
        {U'û', 1},
        {U'ù', 1},
        {U'ë', 1}},
       {"le", "la", "les", "et", "des", "un", "une", "est", "pas", "que", "qui", "dans", "pour",
        "sur", "il", "du", "au", "en"}},
      {"Spanish", "es",
       {"437", "850"},
       {{U'á', 5},
        {U'é', 5},
        {U'í', 7},
        {U'ó', 8},
        {U'ú', 2},
        {U'ñ', 3},
        {U'ü', 1},
        {U'¿', 1},
        {U'¡', 1}},
       {"el", "la", "los", "las", "y", "de", "que", "en", "un", "una", "es", "por", "con", "para",
        "se", "no", "del"}},
      {"Italian", "it",
       {"437", "850"},
       {{U'à', 5}, {U'è', 6}, {U'é', 1}, {U'ì', 1}, {U'ò', 2}, {U'ù', 2}},
       {"il", "di", "che", "e", "un", "per", "non", "con", "sono", "del", "della", "gli"}},
      {"Portuguese", "pt",
       {"860", "850"},
       {{U'ã', 8},
        {U'õ', 2},
        {U'ç', 5},
        {U'á', 5},
        {U'é', 4},
        {U'í', 2},
        {U'ó', 2},
        {U'ú', 1},
        {U'â', 1},
        {U'ê', 2},
        {U'ô', 1},
        {U'à', 1}},
       {"o", "a", "os", "as", "de", "que", "e", "do", "da", "em", "um", "uma", "para", "com", "se",
        "por"}},
      {"Danish", "da",
       {"865", "850"},
       {{U'æ', 10}, {U'ø', 12}, {U'å', 12}},
       {"og", "er", "det", "at", "en", "til", "den", "af", "som", "med", "har", "ikke", "de", "et",
        "jeg", "paa"}},
      {"Norwegian", "no",
       {"865", "850"},
       {{U'æ', 5}, {U'ø', 12}, {U'å', 10}},
       {"og", "er", "det", "at", "en", "til", "den", "av", "som", "med", "har", "ikke", "jeg",
        "ble", "fra"}},
      {"Icelandic", "is",
       {"861", "850"},
       {{U'á', 15},
        {U'é', 4},
        {U'í', 6},
        {U'ó', 6},
        {U'ú', 6},
        {U'ý', 2},
        {U'þ', 6},
        {U'ð', 15},
        {U'æ', 5},
        {U'ö', 5}},
       {"og", "er", "i", "a", "sem", "til", "en", "um", "ekki", "hann"}},
      {"Czech", "cs",
       {"852", "895"},
       {{U'á', 20},
        {U'í', 25},
        {U'é', 12},
        {U'ě', 15},
        {U'ř', 10},
        {U'ž', 9},
        {U'š', 8},
        {U'č', 9},
        {U'ý', 9},
        {U'ů', 5},
        {U'ú', 1},
        {U'ň', 1},
        {U'ť', 1},
        {U'ď', 1},
        {U'ó', 1}},
       {"a", "je", "v", "se", "na", "to", "ze", "jako", "ale", "by", "jsou", "od", "do", "jak",
        "tak", "po"}},
      {"Slovak", "sk",
       {"852", "895"},
       {{U'á', 20},
        {U'í', 12},
        {U'é', 8},
        {U'ý', 10},
        {U'ž', 5},
        {U'š', 6},
        {U'č', 8},
        {U'ú', 6},
        {U'ô', 2},
        {U'ä', 1},
        {U'ľ', 4},
        {U'ť', 3},
        {U'ď', 2},
        {U'ň', 2},
        {U'ó', 1},
        {U'ŕ', 1},
        {U'ĺ', 1}},
       {"a", "je", "v", "sa", "na", "to", "ako", "ale", "by", "od", "do", "tak", "po", "pre"}},
      {"Polish", "pl",
       {"852", "mazovia"},
       {{U'ą', 10},
        {U'ę', 11},
        {U'ł', 18},
        {U'ó', 8},
        {U'ś', 7},
        {U'ż', 8},
        {U'ź', 1},
        {U'ć', 4},
        {U'ń', 2}},
       {"i", "w", "na", "nie", "to", "jest", "z", "do", "jak", "ale", "po", "tak", "za", "od"}},
      {"Hungarian", "hu",
       {"852"},
       {{U'á', 35},
        {U'é', 40},
        {U'í', 5},
        {U'ó', 10},
        {U'ö', 10},
        {U'ő', 8},
        {U'ú', 3},
        {U'ü', 5},
        {U'ű', 2}},
       {"a", "az", "hogy", "nem", "is", "egy", "meg", "van", "de"}},
      {"Slovenian", "sl",
       {"852"},
       {{U'č', 10}, {U'š', 8}, {U'ž', 7}},
       {"in", "je", "na", "se", "da", "za", "so", "pa", "ki"}},
      {"Croatian", "hr",
       {"852"},
       {{U'č', 10}, {U'ć', 8}, {U'š', 8}, {U'ž', 7}, {U'đ', 2}},
       {"i", "je", "u", "na", "se", "da", "za", "su", "od", "ne"}},
      {"Turkish", "tr",
       {"857"},
       {{U'ç', 10}, {U'ğ', 10}, {U'ı', 40}, {U'ö', 8}, {U'ş', 15}, {U'ü', 15}},
       {"bir", "ve", "bu", "da", "de", "ile", "ama", "gibi", "daha"}},
      {"Lithuanian", "lt",
       {"775"},
       {{U'ą', 6},
        {U'č', 4},
        {U'ę', 2},
        {U'ė', 8},
        {U'į', 6},
        {U'š', 12},
        {U'ų', 4},
        {U'ū', 4},
        {U'ž', 8}},
       {"ir", "kad", "tai", "yra", "su", "bet", "kaip"}},
      {"Latvian", "lv",
       {"775"},
       {{U'ā', 20},
        {U'č', 3},
        {U'ē', 10},
        {U'ģ', 1},
        {U'ī', 10},
        {U'ķ', 1},
        {U'ļ', 2},
        {U'ņ', 4},
        {U'š', 5},
        {U'ū', 4},
        {U'ž', 2}},
       {"un", "ir", "ka", "ar", "par", "tas", "bet", "kas"}},
      {"Russian", "ru",
       {"866"},
       {{U'о', 110}, {U'е', 85}, {U'а', 80}, {U'и', 74}, {U'н', 67}, {U'т', 63}, {U'с', 55},
        {U'р', 47},  {U'в', 45}, {U'л', 44}, {U'к', 35}, {U'м', 32}, {U'д', 30}, {U'п', 28},
        {U'у', 26},  {U'я', 20}, {U'ы', 19}, {U'ь', 17}, {U'г', 17}, {U'з', 16}, {U'б', 16},
        {U'ч', 14},  {U'й', 12}, {U'х', 10}, {U'ж', 9},  {U'ш', 7},  {U'ю', 6},  {U'ц', 5},
        {U'щ', 4},   {U'э', 3},  {U'ф', 3},  {U'ъ', 1},  {U'ё', 1}},
       {}},
      {"Greek", "el",
       {"737"},
       {{U'α', 120}, {U'ο', 100}, {U'ι', 90}, {U'ε', 80}, {U'τ', 80}, {U'σ', 50}, {U'ν', 70},
        {U'η', 50},  {U'υ', 40},  {U'ρ', 50}, {U'π', 40}, {U'κ', 40}, {U'μ', 35}, {U'λ', 30},
        {U'ω', 20},  {U'δ', 20},  {U'γ', 20}, {U'χ', 10}, {U'θ', 13}, {U'ς', 30}, {U'ά', 20},
        {U'έ', 20},  {U'ί', 20},  {U'ό', 20}, {U'ή', 15}, {U'ύ', 10}, {U'ώ', 8},  {U'φ', 8},
        {U'β', 7},   {U'ξ', 5},   {U'ψ', 2},  {U'ζ', 4},  {U'ϊ', 1},  {U'ϋ', 1}},
       {}},
  };
  // clang-format on
  return kLanguages;
}

bool isletter(char32_t c) {
  return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x386 && c <= 0x3CE) ||
         (c >= 0x400 && c <= 0x45F);
}

bool isbox(char32_t c) {
  return c >= 0x2500 && c <= 0x259F;
}

// Where a byte of 0x80-0xFF stands: beside an ASCII letter, among other
// such bytes only (a word of Cyrillic, a line of box drawing), or alone.
enum Place { kBesideAscii, kAmongHigh, kAlone, kPlaces };

bool asciiletter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The natural logarithm of how likely a glyph is at a place, in a text of
// a language. Letters are scored by their weight in the language; one it
// never writes is rare, and rarer alone. Box drawing and symbols beside an
// ASCII letter are almost impossible (a word is not broken by a line),
// and ordinary elsewhere.
double glyphscore(char32_t glyph, Place place, const Language& language, int total) {
  if (isletter(glyph)) {
    bool upper = false;
    const char32_t lower = codepage::lowercase(glyph, &upper);
    double p = 0.02 / 500;
    for (const Letter& l : language.letters) {
      if (l.cp == lower) p = 0.98 * l.weight / total;
    }
    if (upper) p *= 0.5;
    if (place == kAlone) p *= 0.1;
    return std::log(p);
  }
  if (place == kBesideAscii) return std::log(isbox(glyph) ? 1e-6 : 1e-5);
  return std::log(isbox(glyph) ? 0.02 : 0.005);
}

// The score tables of every pair of a code page and a language.
struct Pair {
  const codepage::CodePage* page;
  std::size_t language;
  int rank;  // the code page's place in the language's list
  std::array<std::array<double, kPlaces>, 128> score;
};

const std::vector<Pair>& pairs() {
  static const std::vector<Pair> kPairs = [] {
    std::vector<Pair> out;
    for (std::size_t l = 0; l < languages().size(); ++l) {
      const Language& language = languages()[l];
      int total = 0;
      for (const Letter& letter : language.letters) total += letter.weight;
      for (std::size_t rank = 0; rank < language.pages.size(); ++rank) {
        Pair p{codepage::named(language.pages[rank]), l, static_cast<int>(rank), {}};
        for (std::size_t b = 0; b < 128; ++b) {
          const char32_t g = codepage::glyph(*p.page, static_cast<std::uint8_t>(0x80 + b));
          for (int place = 0; place < kPlaces; ++place) {
            p.score[b][static_cast<std::size_t>(place)] =
                glyphscore(g, static_cast<Place>(place), language, total);
          }
        }
        out.push_back(p);
      }
    }
    return out;
  }();
  return kPairs;
}

// What a known short word adds to its language's score, in the same units.
constexpr double kWordScore = 1.5;
// The words are counted in the first bytes only: enough to tell the
// languages of one code page apart, and a small part of a check's time.
constexpr std::size_t kWordBytes = 512;
// At most this many languages: each word's languages are bits of a word.
constexpr std::size_t kMaxLanguages = 32;

// A word of up to eight ASCII letters, lower case, as one number.
using WordKey = std::uint64_t;

// Every language's short words, with the languages that write each one,
// and a table of their places by a hash of the word: one probe finds most.
struct WordTable {
  std::vector<std::pair<WordKey, std::uint32_t>> words;  // the word, its languages' bits
  static constexpr int kBits = 10;
  std::array<std::int16_t, 1 << kBits> slots;  // a place in words, or -1

  static std::size_t slotof(WordKey key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBits));
  }
  [[nodiscard]] int find(WordKey key) const {
    for (std::size_t s = slotof(key);; s = (s + 1) & (slots.size() - 1)) {
      const int at = slots[s];
      if (at < 0 || words[static_cast<std::size_t>(at)].first == key) return at;
    }
  }
};

const WordTable& wordtable() {
  static const WordTable kTable = [] {
    std::map<WordKey, std::uint32_t> words;
    for (std::size_t l = 0; l < languages().size(); ++l) {
      for (const std::string_view w : languages()[l].words) {
        WordKey key = 0;
        for (const char c : w) key = key << 8 | static_cast<unsigned char>(c);
        words[key] |= 1u << l;
      }
    }
    WordTable t;
    t.words.assign(words.begin(), words.end());
    t.slots.fill(-1);
    for (std::size_t i = 0; i < t.words.size(); ++i) {
      std::size_t s = WordTable::slotof(t.words[i].first);
      while (t.slots[s] >= 0) s = (s + 1) & (t.slots.size() - 1);
      t.slots[s] = static_cast<std::int16_t>(i);
    }
    return t;
  }();
  return kTable;
}

// How many times each of the short words is among the ASCII words of
// text, by its place in wordtable(), counted into hits.
void knownwords(std::string_view text, const WordTable& table, std::vector<int>& hits) {
  WordKey key = 0;
  int length = 0;  // -1: the word has a letter outside ASCII
  const auto endword = [&] {
    if (length > 0 && length <= 8) {
      const int at = table.find(key);
      if (at >= 0) ++hits[static_cast<std::size_t>(at)];
    }
    key = 0;
    length = 0;
  };
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (asciiletter(c)) {
      if (length >= 0) {
        key = key << 8 | (c | 0x20);
        ++length;
      }
    } else if (c >= 0x80) {
      length = -1;
    } else {
      endword();
    }
  }
  endword();
}

// Scores are natural logarithms summed over many bytes; the confidence
// compares them scaled down, so that a few bytes don't make it certain.
constexpr double kTemperature = 4;

}  // namespace

std::string_view CodePageGuess::word() const {
  if (confidence >= 0.99) return "certain";
  if (confidence >= 0.75) return "likely";
  return "a guess";
}

CodePageGuess guesscodepage(std::string_view bytes) {
  return guesscodepage(std::initializer_list<std::string_view>{bytes});
}

CodePageGuess guesscodepage(std::initializer_list<std::string_view> pieces) {
  // The high bytes by place, eight bytes at a time past runs of ASCII.
  std::array<std::array<int, kPlaces>, 128> counts{};
  std::array<std::pair<std::uint8_t, std::uint8_t>, 128 * kPlaces> present;  // each once
  std::size_t presents = 0;
  const WordTable& table = wordtable();
  thread_local std::vector<int> words;
  words.assign(table.words.size(), 0);
  std::size_t wordbytes = kWordBytes;
  for (const std::string_view bytes : pieces) {
    knownwords(bytes.substr(0, wordbytes), table, words);
    wordbytes -= std::min(wordbytes, bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
      if (i + 8 <= size) {
        std::uint64_t eight;
        std::memcpy(&eight, data + i, 8);
        if ((eight & 0x8080808080808080ULL) == 0) {
          i += 8;
          continue;
        }
      }
      const unsigned char c = data[i];
      if (c >= 0x80) {
        const unsigned char before = i > 0 ? data[i - 1] : 0;
        const unsigned char after = i + 1 < size ? data[i + 1] : 0;
        Place place = kAlone;
        if (asciiletter(before) || asciiletter(after)) {
          place = kBesideAscii;
        } else if (before >= 0x80 || after >= 0x80) {
          place = kAmongHigh;
        }
        if (counts[c - 0x80u][place]++ == 0) {
          present[presents++] = {static_cast<std::uint8_t>(c - 0x80u),
                                 static_cast<std::uint8_t>(place)};
        }
      }
      ++i;
    }
  }
  const bool anyhigh = presents > 0;
  const std::vector<Language>& known = languages();
  std::array<int, kMaxLanguages> wordhits{};
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (words[w] == 0) continue;
    for (std::size_t l = 0; l < known.size(); ++l) {
      if ((table.words[w].second >> l) & 1) wordhits[l] += words[w];
    }
  }

  CodePageGuess guess;
  const std::vector<Pair>& all = pairs();
  std::vector<double> scores(all.size(), 0);
  std::size_t best = 0;
  for (std::size_t p = 0; p < all.size(); ++p) {
    double s = kWordScore * wordhits[all[p].language];
    for (std::size_t k = 0; k < presents; ++k) {
      const auto [b, place] = present[k];
      s += counts[b][place] * all[p].score[b][place];
    }
    scores[p] = s;
    // Ties go to the earlier language, then to its preferred code page.
    if (s > scores[best] + 1e-9) best = p;
  }
  for (std::size_t p = 0; p < all.size(); ++p) {
    if (std::abs(scores[p] - scores[best]) <= 1e-9 && all[p].language == all[best].language &&
        all[p].rank < all[best].rank) {
      best = p;
    }
  }
  guess.page = all[best].page;
  guess.language = languages()[all[best].language].name;
  guess.tag = languages()[all[best].language].tag;
  if (!anyhigh) return guess;
  bool boxonly = true;
  for (std::size_t b = 0; b < 128; ++b) {
    const bool present = counts[b][0] || counts[b][1] || counts[b][2];
    if (present &&
        !isbox(codepage::glyph(codepage::standard(), static_cast<std::uint8_t>(0x80 + b)))) {
      boxonly = false;
    }
  }
  if (boxonly) {
    guess.page = &codepage::standard();
    return guess;
  }
  // The confidence: the best reading against every other reading of the
  // bytes present (code pages that read them alike are one reading).
  const auto sameread = [&](const codepage::CodePage& a, const codepage::CodePage& b) {
    for (std::size_t k = 0; k < presents; ++k) {
      const auto byte = static_cast<std::uint8_t>(0x80 + present[k].first);
      if (codepage::glyph(a, byte) != codepage::glyph(b, byte)) return false;
    }
    return true;
  };
  std::vector<const codepage::CodePage*> readings;
  std::vector<double> bestof;
  for (std::size_t p = 0; p < all.size(); ++p) {
    std::size_t r = 0;
    while (r < readings.size() && !sameread(*readings[r], *all[p].page)) ++r;
    if (r == readings.size()) {
      readings.push_back(all[p].page);
      bestof.push_back(scores[p]);
    } else if (scores[p] > bestof[r]) {
      bestof[r] = scores[p];
    }
  }
  double sum = 0;
  for (const double s : bestof) sum += std::exp((s - scores[best]) / kTemperature);
  guess.confidence = 1 / sum;
  return guess;
}

}  // namespace psri::tool
