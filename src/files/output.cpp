// SPDX-License-Identifier: MIT
// How an output is written, on every platform: what cp keeps, and never a
// half-written file.
#include "files/files.hpp"
#include "files/system.hpp"

namespace psri::tool {

bool writefile(const std::string& path, std::string_view bytes, std::string& why,
               const WriteOptions& options) {
  if (path == "-") return writestdout(bytes, why);
  if (path.empty()) {
    why = system::kNoSuchFile;
    return false;
  }
  system::Target target;
  if (!system::probe(path, target, why)) return false;
  switch (target.kind) {
    case system::Kind::kAbsent: return system::replace(target, bytes, options.durable, why);
    case system::Kind::kDirectory: why = system::kIsDirectory; return false;
    // A FIFO or a device is written into, never replaced, or the shell's
    // redirection would lose the output.
    case system::Kind::kStream: return system::writeinto(target, bytes, false, why);
    case system::Kind::kRegular: break;
  }
  // As the shell's > and cp do: a file the caller may not write is not
  // written, unless forced.
  if (target.denied && !options.force) {
    why = system::kDeniedUnlessForced;
    return false;
  }
  // Every name of a file of several links keeps seeing it: written in
  // place, now that all of bytes is ready.
  if (target.links > 1 && !target.denied) return system::writeinto(target, bytes, true, why);
  return system::replace(target, bytes, options.durable, why);
}

}  // namespace psri::tool
