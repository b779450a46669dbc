// The signed-in player's skin, as fetched by the skin lookup.
#pragma once

#include <string>

#include "platform/window/gui_context.hpp"

namespace vantori {

struct SkinTexture {
  TextureHandle texture;  // named "skin-{name}", nearest filtering
  std::string name;       // player name of the account the skin was fetched for
  bool slim = false;      // slim arm model (arms 3 pixels wide instead of 4)
};

}  // namespace vantori
