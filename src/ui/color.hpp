// Colours of the screens: RGBA bytes. Plain values, any thread.
#pragma once

#include <cstdint>

#include <imgui.h>

namespace vantori {

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

inline constexpr Color32 k_white{255, 255, 255, 255};
inline constexpr Color32 k_black{0, 0, 0, 255};

// ImGui's packed form (red in the low byte).
[[nodiscard]] constexpr ImU32 to_imgui(Color32 c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}
[[nodiscard]] constexpr Color32 from_imgui(ImU32 c) {
  return {std::uint8_t(c >> IM_COL32_R_SHIFT), std::uint8_t(c >> IM_COL32_G_SHIFT),
          std::uint8_t(c >> IM_COL32_B_SHIFT), std::uint8_t(c >> IM_COL32_A_SHIFT)};
}

// Turns a colour with straight alpha into the premultiplied form the painter blends with,
// multiplying in linear light (sRGB decoded, scaled by alpha, encoded again).
[[nodiscard]] Color32 premultiply(Color32 straight);

}  // namespace vantori
