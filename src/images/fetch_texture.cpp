/*
 * Downloads a picture, capped at config().picture_limit bytes, and turns it into a texture; any
 * failure becomes a null handle.
 */
#include "images/fetch_texture.hpp"

#include <utility>

#include "images/load_texture.hpp"
#include "state/config.hpp"

namespace vantori {

std::expected<Bytes, std::string> fetch_picture(std::string_view url) {
  return get_bytes(url, config().picture_limit);
}

TextureHandle fetch_texture(GuiContext& gui, std::string name, std::string_view url) {
  const auto bytes = fetch_picture(url);
  // The download's error text is dropped here.
  if (!bytes) return nullptr;
  return load_texture_from_bytes(gui, std::move(name), *bytes).value_or(nullptr);
}

}  // namespace vantori
