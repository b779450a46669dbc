// The embedded background still and its blurred copy, decoded on demand: by the application's
// constructor and again when the player switches the video off. Any thread.
#pragma once

#include "images/rgba_image.hpp"

namespace vantori {

struct StillPictures {
  RgbaImage picture;  // 1672 x 941, alpha 255
  RgbaImage blurred;  // blur_background of picture
};

// Width / height of a picture as a 32-bit float; `otherwise` for an empty picture.
[[nodiscard]] float aspect_of(const RgbaImage& picture, float otherwise);

// Decodes the JPEG and blurs it (about 20 ms on one core).
[[nodiscard]] StillPictures decode_still();

}  // namespace vantori
