// The colour the window is cleared with before each frame. Any thread (a constant).
#pragma once

#include <array>

namespace vantori {

// Red, green, blue 12 at alpha 180, premultiplied in linear light: each colour byte becomes 9.
// The same in both themes.
[[nodiscard]] constexpr std::array<float, 4> clear_color() {
  return {9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f};
}

}  // namespace vantori
