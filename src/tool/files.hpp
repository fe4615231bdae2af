// SPDX-License-Identifier: MIT
// The tool's inputs and outputs: files read with a bound on their size and
// type, and outputs written whole or not at all, with every write checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace psri::tool {

// The largest source that pack reads, and the most of a review file that
// any command reads: the viewer shows at most 105 rows of 76 cells, so the
// rest of a larger file only counts towards its size.
inline constexpr std::size_t kMaxSourceBytes = 4 << 20;
inline constexpr std::size_t kMaxReviewBytes = 4 << 20;
// A PSF font of 8x16 glyphs is a few kilobytes; gzip'd or not, anything
// this large is no console font.
inline constexpr std::size_t kMaxFontBytes = 4 << 20;

struct Input {
  std::string name;       // as given; "-" is standard input
  std::string bytes;      // at most the bound's bytes from the start
  std::int64_t size = 0;  // the true size in bytes, beyond the bound too
};

// Reads path ("-": standard input) as a regular file of at most limit
// bytes. whole says whether a larger file is an error (a source, a font) or
// read up to the bound (a review file). why gets the reason on failure.
[[nodiscard]] bool readinput(const std::string& path, std::size_t limit, bool whole, Input& in,
                             std::string& why);

// Writes bytes to path ("-": standard output). A regular file (or a
// symlink to one, which is followed) is replaced through a temporary file
// in its own folder and a rename, so that it is either left as it was or
// holds all of bytes, with its mode and group kept. A path that exists and
// is not a regular file (a FIFO, a device, /dev/stdout) is written into,
// never replaced; a directory is an error.
[[nodiscard]] bool writefile(const std::string& path, std::string_view bytes, std::string& why);

// Writes all of bytes to standard output; false with why on a failed write.
[[nodiscard]] bool writestdout(std::string_view bytes, std::string& why);

// Removes the temporary file of a write that a signal interrupts. Called
// once, before the first write.
void cleanuponsignals();

}  // namespace psri::tool
