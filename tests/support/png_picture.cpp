/*
 * Fills a width by height RGBA buffer with one opaque colour and has stb_image_write encode it as
 * PNG, appending each chunk the encoder hands its callback to the returned string.
 */
#include "support/png_picture.hpp"

#include <cstdint>
#include <vector>

#include <stb_image_write.h>

namespace vantori::test {

std::string png_picture(int width, int height, unsigned rgb) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t p = 0; p < pixels.size(); p += 4) {
    // The casts keep the low eight bits, so 0x2080C0 gives red 0x20, green 0x80 and blue 0xC0.
    pixels[p] = static_cast<std::uint8_t>(rgb >> 16);
    pixels[p + 1] = static_cast<std::uint8_t>(rgb >> 8);
    pixels[p + 2] = static_cast<std::uint8_t>(rgb);
    pixels[p + 3] = 0xFF;
  }
  std::string out;
  // Each row is width * 4 bytes long, the stride passed last.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
      },
      &out, width, height, 4, pixels.data(), width * 4);
  return out;
}

}  // namespace vantori::test
