// SPDX-License-Identifier: MIT
// Reads a PNG file into RGB pixels, for tests that look at pictures.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace psri::test {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, row by row

  [[nodiscard]] unsigned color(int x, int y) const {
    const auto* p = rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)) *
                                     3;
    return static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2];
  }
};

inline bool readpng(const std::string& path, RgbImage& image) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(img.width);
  image.height = static_cast<int>(img.height);
  image.rgb.resize(PNG_IMAGE_SIZE(img));
  const bool ok = png_image_finish_read(&img, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

}  // namespace psri::test
