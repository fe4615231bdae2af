// SPDX-License-Identifier: MIT
#include "reviewfile/reviewfile.hpp"

#include <algorithm>

namespace psri::tool {

std::string_view ReviewFile::field(const HeaderField& f) const {
  const std::string_view all(bytes);
  const auto offset = std::min(static_cast<std::size_t>(f.offset), all.size());
  return all.substr(offset, static_cast<std::size_t>(f.length));
}

std::string_view ReviewFile::name(const HeaderField& f, std::int16_t length) const {
  return field(f).substr(0, static_cast<std::size_t>(length));
}

std::string_view ReviewFile::text() const {
  const std::string_view all(bytes);
  return all.substr(std::min(static_cast<std::size_t>(report.textstart), all.size()));
}

std::unique_ptr<ReviewFile> loadreviewfile(std::string bytes, std::int64_t size) {
  auto r = std::make_unique<ReviewFile>();
  r->bytes = std::move(bytes);
  r->size = std::max<std::int64_t>(size, static_cast<std::int64_t>(r->bytes.size()));
  loadreview(r->loaded, r->bytes, &r->report);
  r->wholerows = r->loaded.revlength;
  cuttorows(r->wholerows);
  return r;
}

bool lookslikesource(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t')) bytes.remove_prefix(1);
  if (!bytes.empty() && bytes.front() == '#') return true;
  std::size_t i = 0;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (i < bytes.size() && letter(bytes[i])) ++i;
  if (i == 0) return false;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
  return i < bytes.size() && bytes[i] == ':';
}

CodePageGuess guessof(const ReviewFile& review) {
  const HeaderLayout& l = review.report.layout;
  return guesscodepage({review.name(l.gamename, l.gamelength),
                        review.name(l.authorname, l.authorlength), review.text()});
}

void choosecodepage(ReviewFile& review, const CodePageChoice& choice) {
  if (choice.page) {
    review.codepage = choice.page;
  } else if (choice.guess) {
    review.guess = guessof(review);
    review.guessed = true;
    review.codepage = review.guess.page;
  }
}

Loaded loadinput(const Input& in, Reading reading, const PackOptions& options,
                 const CodePageChoice& choice) {
  Loaded out;
  const bool source =
      reading == Reading::kSource || (reading == Reading::kAuto && lookslikesource(in.bytes));
  if (!source) {
    out.review = loadreviewfile(in.bytes, in.size);
    choosecodepage(*out.review, choice);
    return out;
  }
  // A source says its code page itself.
  PackOptions packing = options;
  if (choice.page) packing.codepage = choice.page;
  std::string file;
  if (!pack(in.bytes, packing, file, out.diagnostics)) return out;
  std::string why;
  const codepage::CodePage* page = sourcecodepage(in.bytes, why);
  const auto size = static_cast<std::int64_t>(file.size());
  out.review = loadreviewfile(std::move(file), size);
  out.review->fromsource = true;
  if (page) out.review->codepage = page;
  // A source names its code page; a guess that agrees tells its language.
  if (choice.guess && !choice.page) {
    const CodePageGuess guess = guessof(*out.review);
    if (guess.page == out.review->codepage) {
      out.review->guess = guess;
      out.review->guessed = true;
    }
  }
  return out;
}

}  // namespace psri::tool
