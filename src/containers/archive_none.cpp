// SPDX-License-Identifier: MIT
// A build without an archive reader (Windows: Debian has no libarchive for
// it) tells archives apart all the same, and says plainly that it can't
// read them.
#include "containers/container.hpp"

namespace psri::tool {

std::unique_ptr<Container> openarchive(const ByteSource&, Budget&, std::string& why) {
  why = "archives are read by the Linux build; unpack it first";
  return nullptr;
}

}  // namespace psri::tool
