/*
 * Premultiplies colours in linear light through the sRGB transfer curves, written in byte units.
 */
#include "ui/color.hpp"

#include <cmath>

namespace vantori {

namespace {

float linear_from_srgb(std::uint8_t c) {
  // 3294.6 is 12.92 times 255, the curve's linear segment in byte units.
  if (c <= 10) return static_cast<float>(c) / 3294.6f;
  return std::pow((static_cast<float>(c) / 255.0f + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t srgb_from_linear(float l) {
  // 269.025 and 14.025 are 1.055 and 0.055 times 255; adding 0.5 rounds.
  float s = l <= 0.0031308f ? 3294.6f * l : 269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f;
  return static_cast<std::uint8_t>(s + 0.5f);
}

}  // namespace

Color32 premultiply(Color32 c) {
  if (c.a == 0) return {0, 0, 0, 0};
  if (c.a == 255) return c;
  // Clear and opaque colours skip the power calls above; white at alpha 128 gives 188 per channel.
  const float alpha = static_cast<float>(c.a) / 255.0f;
  auto channel = [&](std::uint8_t v) { return srgb_from_linear(linear_from_srgb(v) * alpha); };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

}  // namespace vantori
