// A decoded 4:2:0 picture as the decoder hands it out: three planes it owns, valid until its next
// call. Plain view; any thread.
#pragma once

#include <cstdint>

namespace vantori {

struct I420Picture {
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;  // chroma planes: (width + 1) / 2 by (height + 1) / 2 samples
  const std::uint8_t* v = nullptr;
  std::uint32_t y_stride = 0;   // bytes from one luma row to the next
  std::uint32_t uv_stride = 0;  // bytes from one chroma row to the next, shared by U and V
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace vantori
