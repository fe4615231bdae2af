// SPDX-License-Identifier: MIT
// A review as loaded: its header and its text laid out in rows of cells.
// The viewer loads one at start; every command of psri-tool loads its
// files the same way, so that what they show and explain is what the
// viewer shows.
#pragma once

#include <cstdint>
#include <string_view>

#include "layout/formatter.hpp"
#include "review/header.hpp"

namespace psri {

inline constexpr const char* kReviewName = "review.dat";

// The review as loaded: written by the load and by drawscreen's cut to
// whole rows, read-only after that.
struct Review {
  ReviewHeader header;
  FormBuffer form;
  // Bytes of review text after the header is read; cells of laid-out text
  // after the formatter; whole rows of cells once drawscreen has cut it.
  std::int32_t revlength = 0;
};

// What a load found beyond what the viewer needs, for the tools that explain
// a file: where each header field lies and what the formatter did.
struct LoadReport {
  HeaderLayout layout;
  FormatStats stats;
  std::int32_t textstart = 0;  // byte offset of the review text in the file
};

// Reads the header and lays out the text from the open review file: the
// one way a review file is loaded, by the viewer and by every tool.
void loadreview(Review& r, std::int16_t openret, LoadReport* report = nullptr) noexcept;
// The same for a review file's bytes held in memory.
void loadreview(Review& r, std::string_view file, LoadReport* report = nullptr) noexcept;

}  // namespace psri
