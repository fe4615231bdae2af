// SPDX-License-Identifier: MIT
// How the tools judge a rating or colour field's bytes.
#pragma once

#include <cstdlib>
#include <string>

namespace psri::tool {

// True when the field is a number and nothing else: leading blanks, the
// number, trailing blanks. The value is what the viewer's conversion makes
// of it (a decimal number for a rating, a whole one for a colour).
[[nodiscard]] inline bool fieldnumber(const std::string& field, double& value,
                                      bool decimal = true) {
  const char* start = field.c_str();
  char* end = nullptr;
  value = decimal ? std::strtod(start, &end) : static_cast<double>(std::strtol(start, &end, 10));
  if (end == start) return false;
  bool digit = false;
  for (const char* p = start; p < end; ++p) digit = digit || (*p >= '0' && *p <= '9');
  if (!digit) return false;  // "inf", "nan" and the like are no numbers here
  for (const char* p = end; *p; ++p) {
    if (*p != ' ' && *p != '\t') return false;
  }
  return true;
}

}  // namespace psri::tool
