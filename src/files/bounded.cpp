// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>

#include "files/files.hpp"
#include "files/system.hpp"

namespace psri::tool {

bool readinput(const std::string& path, std::size_t limit, bool whole, Input& in,
               std::string& why) {
  in = Input{};
  in.name = path;
  if (path == "-") return system::readstdin(limit, whole, in, why);
  InputFile file;
  if (!file.open(path, why)) return false;
  // Refused by the size taken at open, before any content is read.
  if (whole && file.size() > limit) {
    why = toolarge(limit);
    return false;
  }
  // The true size, also of a file read only in part.
  in.size = static_cast<std::int64_t>(file.size());
  return file.readrest(limit, whole, in, why);
}

std::string toolarge(std::size_t limit) {
  // The shift rounds down to whole MiB: a limit of 4 << 20 prints 4, one below 1 MiB prints 0.
  return "larger than the " + std::to_string(limit >> 20) + " MiB this input may have";
}

bool readbounded(ChunkReader read, void* source, std::size_t limit, bool whole, bool regular,
                 Input& in, std::string& why) {
  std::array<char, 65536> buffer;
  for (;;) {
    // in.bytes must not exceed limit on entry; want is then at least 1, so a 0 from read means the
    // end. With limit 100 and 60 bytes held it asks for 41, the last one proving there is more.
    const std::size_t want = std::min(buffer.size(), limit + 1 - in.bytes.size());
    const long n = read(source, buffer.data(), want, why);
    if (n < 0) return false;
    if (n == 0) break;
    in.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    if (in.bytes.size() > limit) {
      if (whole || !regular) {
        why = regular ? toolarge(limit)
                      : "more than the " + std::to_string(limit >> 20) +
                            " MiB this input may have; give the file itself instead of a stream";
        return false;
      }
      // Drops the one probe byte past limit.
      in.bytes.resize(limit);
      break;
    }
  }
  // A 10 MiB file cut at 4 MiB keeps the size set beforehand; a size still 0 becomes the count
  // read.
  in.size = std::max<std::int64_t>(in.size, static_cast<std::int64_t>(in.bytes.size()));
  return true;
}

}  // namespace psri::tool
