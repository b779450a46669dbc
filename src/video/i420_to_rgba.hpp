// Colour conversion of decoded pictures: BT.601 limited-range Y'CbCr 4:2:0 to RGBA with alpha
// 255, computed in 32-bit floats, each channel clamped to 0..255 and cut toward zero. Pure; any
// thread.
#pragma once

#include "images/rgba_image.hpp"
#include "video/i420_picture.hpp"

namespace vantori {

// The vector paths take eight pixels at a time and need a width that is a multiple of 8 and at
// least two rows; every path gives the same bytes.
enum class ConversionPath { plain, sse2, avx2 };

// The fastest path this processor and this picture allow.
[[nodiscard]] ConversionPath fastest_conversion_path(const I420Picture& picture);

// Whether `path` can convert `picture` here (the processor has the instructions, the size fits).
[[nodiscard]] bool conversion_path_usable(ConversionPath path, const I420Picture& picture);

// Converts with `path`, falling back to the plain path when that one is not usable.
[[nodiscard]] RgbaImage i420_to_rgba(const I420Picture& picture, ConversionPath path);

// Converts with the fastest path.
[[nodiscard]] RgbaImage i420_to_rgba(const I420Picture& picture);

}  // namespace vantori
