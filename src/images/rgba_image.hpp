// A picture as 8-bit RGBA, rows from the top, alpha not premultiplied.
#pragma once

#include <cstdint>
#include <vector>

namespace vantori {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace vantori
