// The frosted-glass copy of the background picture. Pure function: any thread (the video thread
// calls it for every frame, the GUI thread for the still picture).
#pragma once

#include "images/rgba_image.hpp"

namespace vantori {

// A quarter of the width and height (each rounded down), resampled with a triangle filter and then
// blurred by three passes of a 7-pixel box. An image with either side below 4 gives an empty
// picture of that (zero) size. The result is byte-exact across runs and machines.
[[nodiscard]] RgbaImage blur_background(const RgbaImage& source);

}  // namespace vantori
