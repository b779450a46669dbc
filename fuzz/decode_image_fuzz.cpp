// Feeds arbitrary bytes to the picture decoder (PNG, JPEG, TIFF by their first bytes): it must
// give a picture within the size bound or nothing, never crash, throw or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "images/decode_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = vantori::decode_image(std::span<const std::uint8_t>(data, size));
  if (!image) return 0;
  const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
  if (image->width == 0 || image->height == 0 || image->width > 16384 || image->height > 16384 ||
      image->pixels.size() != pixels * 4) {
    std::abort();
  }
  return 0;
}
