/*
 * Decodes every embedded picture in one pass, either on the calling thread or on a thread started
 * through std::async and collected as a future.
 */
#include "main/embedded_pictures.hpp"

#include "embedded/logo_png.hpp"
#include "images/decode_image.hpp"
#include "main/social_links.hpp"

namespace vantori {

namespace {

// A failed decode gives an empty 0 x 0 picture instead of none.
RgbaImage decode_embedded(std::span<const std::uint8_t> bytes) {
  // Embedded pictures are part of the program and always decode.
  return decode_image(bytes).value_or(RgbaImage{});
}

}  // namespace

EmbeddedPictures decode_embedded_pictures() {
  EmbeddedPictures pictures;
  pictures.still = decode_still();
  pictures.logo = decode_embedded(embedded::logo_png());
  const auto links = social_links();
  for (std::size_t i = 0; i < links.size(); ++i) {
    // Slot i holds the icon of the i-th social link, the order used when the icons are uploaded.
    pictures.link_icons[i] = decode_embedded(links[i].icon);
  }
  return pictures;
}

std::future<EmbeddedPictures> start_decoding_embedded_pictures() {
  return std::async(std::launch::async, decode_embedded_pictures);
}

}  // namespace vantori
