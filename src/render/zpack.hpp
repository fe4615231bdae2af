// SPDX-License-Identifier: MIT
// Bytes packed as one zlib stream, for the PNG pictures and the pages'
// cells.
#pragma once

#include <string>
#include <string_view>

namespace psri::render {

// The bytes as a zlib stream at deflate's level (0-9), the same bytes as
// zlib's compress2 gives; "" if zlib fails (out of memory).
[[nodiscard]] std::string zlibstream(std::string_view bytes, int level);

}  // namespace psri::render
