// Decoding PNG, JPEG and TIFF bytes into RGBA pictures. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "images/rgba_image.hpp"

namespace vantori {

// Recognises the format from the first bytes (PNG, JPEG or TIFF; anything else gives none) and
// converts to 8-bit RGBA with straight alpha; pictures without alpha get alpha 255. Broken or
// truncated data gives none; nothing is printed.
[[nodiscard]] std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace vantori
