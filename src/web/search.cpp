// SPDX-License-Identifier: MIT
#include "web/search.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "layout/formatter.hpp"
#include "platform/console.hpp"
#include "platform/latin.hpp"
#include "platform/utf8.hpp"
#include "reviewfile/text.hpp"
#include "web/page.hpp"

namespace psri::tool {

namespace {

// A character as the index's search compares it (its script folds what
// is typed alike): a letter in lower case and without its marks, a digit
// as it is; 0 for what parts words.
char32_t wordletter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (const char plain = latin::plainletter(c)) {
    return static_cast<char32_t>(plain >= 'A' && plain <= 'Z' ? plain + 32 : plain);
  }
  // Cyrillic and Greek in lower case, and the letters with marks as the
  // script's decomposition leaves them (ё е, й и, ї і, ў у; the Greek
  // without tonos and dialytika).
  c = codepage::lowercase(c);
  switch (c) {
    case 0x451: return 0x435;
    case 0x439: return 0x438;
    case 0x457: return 0x456;
    case 0x45E: return 0x443;
    case 0x3AC: return 0x3B1;
    case 0x3AD: return 0x3B5;
    case 0x3AE: return 0x3B7;
    case 0x3AF:
    case 0x3CA: return 0x3B9;
    case 0x3CC: return 0x3BF;
    case 0x3CD:
    case 0x3CB: return 0x3C5;
    case 0x3CE: return 0x3C9;
    default: break;
  }
  return (c >= 0x430 && c <= 0x45F) || (c >= 0x3B1 && c <= 0x3C9) ? c : 0;
}

// The words of the review's text as the viewer lays it out, in the
// review's code page: runs of letters and digits as wordletter gives them,
// each once, in order of first use.
// Each byte's letter as wordletter makes it, in UTF-8 ("" for a byte that
// parts words), for every code page, made once and shared by the threads.
const std::array<std::string, 256>& wordletters(const codepage::CodePage& page) {
  using Table = std::array<std::string, 256>;
  static const auto kTables = [] {
    std::vector<Table> tables(codepage::all().size());
    for (std::size_t p = 0; p < tables.size(); ++p) {
      for (int b = 0; b < 256; ++b) {
        const char32_t letter =
            wordletter(codepage::glyph(codepage::all()[p], static_cast<std::uint8_t>(b)));
        char u[4];
        if (letter != 0) tables[p][static_cast<std::size_t>(b)].assign(u, utf8::encode(letter, u));
      }
    }
    return tables;
  }();
  return kTables[static_cast<std::size_t>(&page - codepage::all().data())];
}

}  // namespace

std::string textwords(const psri::Review& r, const codepage::CodePage& page) {
  const std::array<std::string, 256>& letters = wordletters(page);
  const std::int32_t cells = r.revlength;
  // The words are gathered in place, each checked against those before it
  // as a view into words: room for every cell's letter and a blank after
  // each, so that no view moves.
  std::string words;
  words.reserve(5 * static_cast<std::size_t>(cells) + 8);
  std::unordered_set<std::string_view> seen;
  std::size_t mark = 0;  // where the word being read starts
  int count = 0;         // its letters
  const auto flush = [&] {
    if (count >= 2 && seen.insert(std::string_view(words).substr(mark)).second) {
      words += ' ';
    } else {
      words.resize(mark);
    }
    mark = words.size();
    count = 0;
  };
  const std::uint8_t* cell = r.form.formdat();
  for (std::int32_t i = 0; i < cells; ++i, cell += 2) {
    if (i % kRowCells == 0) flush();
    const std::string& letter = letters[cell[0]];
    if (invisible(cell[1]) || letter.empty()) {
      flush();  // a word its colours hide is not found either
    } else {
      words += letter;
      ++count;
    }
  }
  flush();
  if (!words.empty()) words.pop_back();
  return words;
}

namespace {

// A word's first letter as the files are named by it: a to z and 0 to 9
// as they are, or u and the four hex digits of its code.
std::string letterof(std::string_view word) {
  const unsigned char c = static_cast<unsigned char>(word[0]);
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, static_cast<char>(c));
  char32_t cp = 0;
  (void)utf8::decode(word, cp);
  char hex[16];
  std::snprintf(hex, sizeof hex, "u%04x", static_cast<unsigned>(cp));
  return hex;
}

}  // namespace

namespace {

// The bytes of a word's first character.
std::size_t firstlength(std::string_view word) {
  char32_t cp = 0;
  return std::max<std::size_t>(1, utf8::decode(word, cp));
}

}  // namespace

void SearchFiles::add(std::size_t i, std::string_view words) {
  std::map<std::string, std::string> parts;  // by letter: the words of it
  for (std::size_t at = 0; at < words.size();) {
    std::size_t end = words.find(' ', at);
    if (end == std::string_view::npos) end = words.size();
    const std::string_view word = words.substr(at, end - at);
    std::string& part = parts[letterof(word)];
    part += ' ';
    part += word;
    at = end + 1;
  }
  for (const auto& [letter, part] : parts) {
    Scratch& s = letters_[letter];
    if (!s.open && s.why.empty()) {
      s.open = s.file.open(out_ + "/search-" + letter + ".js", s.why);
    }
    if (s.open) s.file.write(std::to_string(i) + part + "\n");
  }
}

std::string SearchFiles::publish(const std::string& name, const std::string& bytes,
                                 Manifest& now) const {
  WriteOptions options;
  options.durable = false;
  options.replaceonly = true;
  std::string why;
  if (!writefile(out_ + "/" + name, bytes, why, options)) {
    return "psri-tool: " + printable(out_ + "/" + name) + ": " + why + "\n";
  }
  ManifestEntry& entry = now.files[name];
  entry.size = bytes.size();
  entry.hash = filehash(bytes);
  return "";
}

namespace {

// Review numbers, in order, as the files list them: how far each is on
// from the one before (from -1), [1,6] for reviews 0 and 6; or where it is
// shorter, as most reviews have a common word, a set of them: a bit for
// each number up to the last (the lowest bit of the first byte review 0's),
// in base64, "QQ==" for the same.
void appendreviews(std::string& out, const std::vector<std::uint32_t>& numbers) {
  std::string gaps = "[";
  std::int64_t before = -1;
  char digits[24];
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k > 0) gaps += ',';
    const auto end = std::to_chars(digits, digits + sizeof digits,
                                   static_cast<std::int64_t>(numbers[k]) - before)
                         .ptr;
    gaps.append(digits, static_cast<std::size_t>(end - digits));
    before = numbers[k];
  }
  gaps += ']';
  const std::size_t bytes = numbers.empty() ? 0 : numbers.back() / 8 + 1;
  if ((bytes + 2) / 3 * 4 + 2 >= gaps.size()) {
    out += gaps;
    return;
  }
  std::vector<std::uint8_t> set(bytes);
  for (const std::uint32_t n : numbers) set[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
  out += '"' + base64(set.data(), set.size()) + '"';
}

}  // namespace

// A letter's words are read back from its scratch file, as reviews by
// word, and its files written from those; the words are JSON strings as
// they are, with nothing to escape.
std::string SearchFiles::commit(Manifest& now) {
  std::string message;
  const auto keep = [&](std::string m) {
    if (message.empty()) message = std::move(m);
  };
  for (auto& [letter, s] : letters_) {
    std::string lines;
    if (!s.open || !s.file.readall(lines, s.why)) {
      keep("psri-tool: " + printable(out_ + "/search-" + letter + ".js") + ": " + s.why + "\n");
      continue;
    }
    std::vector<std::uint32_t> reviews;
    // Each word's reviews, the word a view into lines: hashed as they come,
    // and put in order once for the files.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> words;
    for (std::size_t at = 0; at < lines.size();) {
      std::size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      const std::string_view line = std::string_view(lines).substr(at, end - at);
      at = end + 1;
      const std::size_t blank = std::min(line.find(' '), line.size());
      std::uint32_t i = 0;
      (void)std::from_chars(line.data(), line.data() + blank, i);
      reviews.push_back(i);
      for (std::size_t w = blank + 1; w < line.size();) {
        const std::size_t stop = std::min(line.find(' ', w), line.size());
        const std::string_view word = line.substr(w, stop - w);
        w = stop + 1;
        if (word.size() > firstlength(word)) words[word].push_back(i);
      }
    }
    std::string bytes = "psriFound(\"" + letter + "\", ";
    appendreviews(bytes, reviews);
    keep(publish("search-" + letter + ".js", bytes + ");\n", now));
    // By second letter, then in order.
    std::vector<std::pair<std::string, std::string_view>> order;
    order.reserve(words.size());
    for (const auto& entry : words) {
      const std::string_view word = entry.first;
      order.emplace_back(letterof(word.substr(firstlength(word))), word);
    }
    std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k < order.size();) {
      const std::string name = letter + "-" + order[k].first;
      bytes = "psriFound(\"" + name + "\", [";
      for (const std::size_t from = k; k < order.size() && order[k].first == order[from].first;
           ++k) {
        if (k > from) bytes += ',';
        bytes += "\"" + std::string(order[k].second) + "\",";
        appendreviews(bytes, words[order[k].second]);
      }
      keep(publish("search-" + name + ".js", bytes + "]);\n", now));
    }
  }
  return message;
}

}  // namespace psri::tool
