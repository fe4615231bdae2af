// SPDX-License-Identifier: MIT
#include "review/review.hpp"

#include "platform/files.hpp"

namespace psri {

void loadreview(Review& r, std::int16_t openret, LoadReport* report) noexcept {
  LoadReport scratch;
  LoadReport& into = report ? *report : scratch;
  readheader(openret, r.header, r.revlength, &into.layout);
  into.textstart = dos::tell(openret);
  into.stats = formattext(openret, textcolors(r.header), r.form.formdat(), r.revlength);
}

void loadreview(Review& r, std::string_view file, LoadReport* report) noexcept {
  const std::int16_t h = dos::openmemory(file);
  loadreview(r, h, report);
  dos::close(h);
}

}  // namespace psri
