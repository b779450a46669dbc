#include "main/background_still.hpp"

#include "embedded/background_jpg.hpp"
#include "images/blur_background.hpp"
#include "images/decode_image.hpp"

namespace vantori {

float aspect_of(const RgbaImage& picture, float otherwise) {
  if (picture.width == 0 || picture.height == 0) return otherwise;
  return static_cast<float>(picture.width) / static_cast<float>(picture.height);
}

StillPictures decode_still() {
  // The embedded picture is part of the program and always decodes.
  StillPictures still;
  still.picture = decode_image(embedded::background_jpg()).value_or(RgbaImage{});
  still.blurred = blur_background(still.picture);
  return still;
}

}  // namespace vantori
