#include "images/fetch_texture.hpp"

#include <utility>

#include "images/load_texture.hpp"
#include "net/http.hpp"

namespace vantori {

TextureHandle fetch_texture(GuiContext& gui, std::string name, std::string_view url) {
  const auto bytes = get_bytes(url);
  if (!bytes) return nullptr;
  return load_texture_from_bytes(gui, std::move(name), *bytes).value_or(nullptr);
}

}  // namespace vantori
