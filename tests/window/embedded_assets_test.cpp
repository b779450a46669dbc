/*
 * Checks that the pictures and font compiled into the program come out as expected. Each picture
 * decodes through decode_image at its known size. The background is checked for its JPEG frame
 * header by scanning for markers, the logo and window icon for their corner alpha, and the font
 * for its header and size limit. The embedded accessors return byte spans that the tests index
 * directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "embedded/background_jpg.hpp"
#include "embedded/icon_discord_png.hpp"
#include "embedded/icon_github_png.hpp"
#include "embedded/icon_x_png.hpp"
#include "embedded/logo_png.hpp"
#include "embedded/pixel_font_ttf.hpp"
#include "embedded/window_icon_png.hpp"
#include "images/decode_image.hpp"

namespace vantori {
namespace {

struct PictureCase {
  const char* name;
  std::span<const std::uint8_t> bytes;
  std::uint32_t width;
  std::uint32_t height;
};

TEST(EmbeddedAssets, PicturesDecodeAtTheirSizes) {
  const PictureCase cases[] = {
      {"background", embedded::background_jpg(), 1672, 941},
      {"logo", embedded::logo_png(), 900, 319},
      {"X", embedded::icon_x_png(), 96, 96},
      {"GitHub", embedded::icon_github_png(), 96, 96},
      {"Discord", embedded::icon_discord_png(), 96, 96},
      {"window icon", embedded::window_icon_png(), 256, 256},
  };
  for (const auto& c : cases) {
    const auto image = decode_image(c.bytes);
    // ASSERT ends the test at the first picture that fails to decode, because the size checks
    // below would dereference an empty result.
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
  }
}

// A baseline JPEG has a start-of-frame 0 marker (FF C0) and no progressive one (FF C2).
TEST(EmbeddedAssets, BackgroundIsBaselineJpegWithThreeComponents) {
  const auto bytes = embedded::background_jpg();
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  std::size_t sof = 0;
  bool progressive = false;
  // The bound i + 9 < size keeps bytes[sof + 9] in range. Starting at 2 means no marker can sit at
  // 0, so sof == 0 can stand for not found.
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] != 0xFF) continue;
    if (bytes[i + 1] == 0xC0 && sof == 0) sof = i;
    if (bytes[i + 1] == 0xC2) progressive = true;
  }
  ASSERT_NE(sof, 0u);
  EXPECT_FALSE(progressive);
  // Nine bytes past the marker skips the two marker bytes, the two-byte segment length, the
  // precision byte and the two-byte height and width, which lands on the component count.
  EXPECT_EQ(bytes[sof + 9], 3) << "components";
}

TEST(EmbeddedAssets, LogoAndWindowIconHaveTransparentPixels) {
  for (auto bytes : {embedded::logo_png(), embedded::window_icon_png()}) {
    const auto image = decode_image(bytes);
    ASSERT_TRUE(image.has_value());
    // The check treats byte 3 as the top-left pixel's alpha.
    EXPECT_EQ(image->pixels[3], 0) << "top-left corner is transparent";
  }
}

TEST(EmbeddedAssets, PixelFontIsTrueType) {
  const auto bytes = embedded::pixel_font_ttf();
  ASSERT_GT(bytes.size(), 1000u);
  // sfnt version 1.0
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 0x00);
  EXPECT_EQ(bytes[3], 0x00);
  EXPECT_LT(bytes.size(), 200u * 1024u) << "the subset keeps the program small";
}

}  // namespace
}  // namespace vantori
