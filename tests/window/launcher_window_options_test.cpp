/*
 * Checks the launcher window's fixed settings and its clear colour. The options carry the title,
 * size limits, vsync and an icon callback whose image is 256 by 256 RGBA. The clear colour is an
 * sRGB grey premultiplied by its alpha, and its 9/255 channels are rederived here from the sRGB
 * transfer curve.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "main/clear_color.hpp"
#include "main/launcher_main.hpp"

namespace vantori {
namespace {

TEST(LauncherWindow, OptionsOfTheLauncherWindow) {
  const WindowOptions options = launcher_window_options();
  EXPECT_EQ(options.title, "Vantori Launcher v0.0.3");
  EXPECT_EQ(launcher_title(), "Vantori Launcher v0.0.3");
  EXPECT_EQ(options.width, 960);
  EXPECT_EQ(options.height, 600);
  EXPECT_EQ(options.min_width, 860);
  EXPECT_EQ(options.min_height, 540);
  EXPECT_TRUE(options.vsync);
  // The icon is a callable, so it must be set before it can be called to produce the image.
  ASSERT_TRUE(options.icon);
  const auto icon = options.icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
  // Four bytes per pixel: 256 · 256 · 4 = 262144.
  EXPECT_EQ(icon->pixels.size(), 256u * 256u * 4u);
}

TEST(LauncherWindow, ClearColourIsTwelveGreyAtAlpha180Premultiplied) {
  constexpr auto colour = clear_color();
  EXPECT_FLOAT_EQ(colour[0], 9.0f / 255.0f);
  EXPECT_FLOAT_EQ(colour[1], 9.0f / 255.0f);
  EXPECT_FLOAT_EQ(colour[2], 9.0f / 255.0f);
  EXPECT_FLOAT_EQ(colour[3], 180.0f / 255.0f);
  EXPECT_NEAR(colour[0], 0.0353, 1e-4);
  EXPECT_NEAR(colour[3], 0.7059, 1e-4);
}

// 12 in sRGB, to linear light, times 180/255, back to an sRGB byte: 9.
TEST(LauncherWindow, ClearColourFollowsFromLinearLightPremultiplication) {
  auto to_linear = [](double c) {
    c /= 255.0;
    // sRGB decoding: linear below 0.04045, the 2.4 power curve above; 12/255 ≈ 0.047 falls on the
    // curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  auto to_srgb = [](double l) {
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return std::lround(c * 255.0);
  };
  EXPECT_EQ(to_srgb(to_linear(12) * 180.0 / 255.0), 9);
  EXPECT_FLOAT_EQ(clear_color()[0],
                  static_cast<float>(to_srgb(to_linear(12) * 180.0 / 255.0)) / 255.0f);
}

}  // namespace
}  // namespace vantori
