// SPDX-License-Identifier: MIT
// Fuzzes the FAT reader: the bytes as a disk image, each of its volumes
// opened, listed and every file read, as a walk and a read of a member do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fat/fat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psri::fat;
  const MemoryBytes image(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::uint64_t offset : volumes(image)) {
    Volume volume;
    std::string why;
    if (!volume.open(image, offset, why)) continue;
    std::vector<Entry> entries;
    std::vector<Problem> problems;
    (void)volume.list(entries, problems, 10000, why);
    std::string buffer(65536, '\0');
    for (const Entry& e : entries) {
      if (e.folder) continue;
      std::size_t got = 0;
      // In two parts, as a head is read and then the rest.
      if (volume.read(e, 0, buffer.data(), 512, got, why)) {
        (void)volume.read(e, got, buffer.data(), buffer.size(), got, why);
      }
    }
  }
  return 0;
}
