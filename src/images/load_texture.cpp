/*
 * Decodes picture bytes and uploads them as a linearly filtered texture; if either step fails, the
 * result is none.
 */
#include "images/load_texture.hpp"

#include "images/decode_image.hpp"

namespace vantori {

std::optional<TextureHandle> load_texture_from_bytes(GuiContext& gui, std::string name,
                                                     std::span<const std::uint8_t> bytes) {
  auto image = decode_image(bytes);
  if (!image) return {};
  auto handle = gui.load_texture(std::move(name), std::move(*image),
                                 TextureOptions{.filter = TextureFilter::Linear});
  // A null handle from the upload also gives none, so callers never get a present but null value.
  if (!handle) return {};
  return handle;
}

}  // namespace vantori
