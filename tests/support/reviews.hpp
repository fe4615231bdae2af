// SPDX-License-Identifier: MIT
// Review files made from the sample for the tests and benchmarks that need
// a longer text than it has.
#pragma once

#include <string>
#include <vector>

#include "viewer/session.hpp"

namespace psri::test {

// The file's header, and its text's lines over and over until they make
// the given number of rows: a review as long as wanted, with the file's mix
// of colours.
inline std::string repeatedrows(const std::string& file, std::size_t rows) {
  static Review r;
  r = Review{};
  LoadReport report;
  loadreview(r, file, &report);
  const auto start = static_cast<std::size_t>(report.textstart);
  std::vector<std::string> lines;
  for (std::size_t at = start; at < file.size();) {
    const std::size_t end = file.find("\r\n", at);
    lines.push_back(file.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  std::string review = file.substr(0, start);
  for (std::size_t i = 0; i < rows && !lines.empty(); ++i)
    review += lines[i % lines.size()] + "\r\n";
  return review;
}

}  // namespace psri::test
