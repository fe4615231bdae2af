// SPDX-License-Identifier: MIT
// Fuzzes the walk into containers: the bytes as a file that a walk meets
// (an archive, a disk image, or neither), walked, and every review it
// finds read back as check and site read it, and by its path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "containers/shelf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psri::tool;
  static const std::string path = [] {
    static std::string p = "/tmp/psri-shelf-fuzz-" + std::to_string(getpid()) + ".bin";
    std::atexit([] { std::remove(p.c_str()); });
    return p;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  const Shelf shelf = walkshelf(path);
  ShelfReader reader(shelf, kMaxReviewBytes);
  for (std::size_t i = 0; i < shelf.walk.files.size(); ++i) {
    Input in;
    std::string why;
    (void)reader.read(i, in, why);
    (void)readpath(shelf.walk.files[i], kMaxReviewBytes, false, in, why);
  }
  return 0;
}
