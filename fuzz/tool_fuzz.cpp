// SPDX-License-Identifier: MIT
// Fuzzes psri-tool's readers of outside input: the same bytes as a review
// file (check, unpack, the web page) and as a source (pack). Every file
// must unpack to a source that packs back to the same bytes, but for what
// unpack's notes name; every source that packs must unpack and pack again
// to the same file; no message may hold a control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reviewfile/check.hpp"
#include "reviewfile/reviewsource.hpp"
#include "reviewfile/text.hpp"
#include "web/page.hpp"

namespace {

void mustholdnocontrol(const std::string& text) {
  for (const char c : psri::tool::printable(text)) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psri::tool;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // As a review file.
  const auto review = loadreviewfile(bytes, static_cast<std::int64_t>(bytes.size()));
  const CheckReport report = check(*review);
  for (const std::string& w : report.warnings) mustholdnocontrol(w);
  (void)scrollpage(*review, {static_cast<int>(size % 120) - 10});
  std::vector<std::string> notes;
  const std::string source = unpack(bytes, notes);
  std::string again;
  std::vector<Diagnostic> diagnostics;
  const bool cut = review->report.stats.cut;
  if (notes.empty() && !cut) {
    if (!pack(source, {}, again, diagnostics) || again != bytes) std::abort();
  }

  // As a source.
  std::string file;
  diagnostics.clear();
  if (pack(bytes, {}, file, diagnostics)) {
    notes.clear();
    const std::string back = unpack(file, notes);
    std::string repacked;
    std::vector<Diagnostic> more;
    if (!pack(back, {}, repacked, more) || repacked != file) std::abort();
  }
  for (const Diagnostic& d : diagnostics) mustholdnocontrol(d.message);
  return 0;
}
