// SPDX-License-Identifier: MIT
// File names as DOS matched them: the same name in any case of its ASCII
// letters, every other byte as it is. The viewer's open of review.dat, the
// walk's test of a name and the lookup of a member inside an archive or a
// disk image all match names this one way.
#pragma once

#include <string_view>

namespace psri::dos {

[[nodiscard]] constexpr char upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] constexpr bool samename(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace psri::dos
