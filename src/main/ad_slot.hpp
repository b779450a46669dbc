// One ad as the launcher screen shows it.
#pragma once

#include <string>

#include "platform/window/gui_context.hpp"

namespace vantori {

struct AdSlot {
  TextureHandle texture;  // "ad-left" / "ad-right", linear filtering; null = no usable picture
  std::string title;      // caption under the picture; empty when not given
  std::string url;        // opened on a click; empty when not given
};

}  // namespace vantori
