// The window blends premultiplied colours: translucent palette colours, pictures with straight
// alpha, text from the font atlas and anti-aliased edges, each checked in a screenshot against
// the composite worked out by hand over a known opaque background.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <optional>

#include "platform/fonts/pixel_fonts.hpp"
#include "support/window_harness.hpp"
#include "ui/palette.hpp"

namespace vantori {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel k_background{40, 80, 120, 255};
constexpr float k_tolerance = 2;

test::TestWindow background_window() {
  test::TestWindow window;
  window.clear = {k_background[0] / 255.0f, k_background[1] / 255.0f, k_background[2] / 255.0f,
                  1.0f};
  return window;
}

// A premultiplied colour laid over the opaque background: colour + background * (1 - alpha).
Pixel over_background(Color32 c) {
  const auto channel = [&](std::uint8_t p, std::uint8_t bg) {
    return static_cast<std::uint8_t>(std::lround(p + bg * (255.0 - c.a) / 255.0));
  };
  return {channel(c.r, k_background[0]), channel(c.g, k_background[1]),
          channel(c.b, k_background[2]), 255};
}

struct Translucent {
  const char* name;
  Color32 colour;
};

std::vector<Translucent> translucent_colours() {
  const Palette dark = make_palette(true);
  const Palette light = make_palette(false);
  return {{"dark highlight", dark.highlight},   {"dark card fill", dark.card_fill},
          {"dark shade", dark.shade},           {"dark accent", dark.accent},
          {"light card fill", light.card_fill}, {"light accent", light.accent}};
}

TEST(PremultipliedPaint, TranslucentPaletteColoursCompositeOverAnOpaqueFill) {
  VANTORI_REQUIRE_DISPLAY();
  const auto colours = translucent_colours();
  ASSERT_EQ(colours[0].colour, (Color32{110, 110, 110, 40}));
  const auto shot = test::capture_window(background_window(), [&](FrameContext&, int) {
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    // Row one as the backend sets up; row two after a render-state reset, which puts the
    // backend's own blending back.
    for (int row = 0; row < 2; ++row) {
      if (row == 1) list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
      for (std::size_t i = 0; i < colours.size(); ++i) {
        const ImVec2 min(10.0f + 50.0f * i, 10.0f + 50.0f * row);
        list.AddRectFilled(min, ImVec2(min.x + 40, min.y + 40), to_imgui(colours[i].colour));
      }
    }
  });
  ASSERT_TRUE(shot.has_value()) << shot.error();
  for (int row = 0; row < 2; ++row) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Pixel want = over_background(colours[i].colour);
      const Pixel got = test::pixel_at(*shot, 30 + 50 * i, 30 + 50 * row);
      EXPECT_TRUE(test::near_colour(got, want, k_tolerance))
          << colours[i].name << " row " << row << ": " << test::rgb_text(got) << ", want "
          << test::rgb_text(want);
    }
  }
  // The dark highlight lifts a black-ish fill by 110, not by the 17 straight blending gave.
  EXPECT_GE(test::pixel_at(*shot, 30, 30)[0], 110 + k_background[0] * 215 / 255 - 2);
}

TEST(PremultipliedPaint, PictureWithStraightAlphaCompositesAsStraightAlphaAndIsLeftAlone) {
  VANTORI_REQUIRE_DISPLAY();
  constexpr Pixel k_picture{200, 100, 0, 128};
  RgbaImage kept{8, 8, {}};
  for (int i = 0; i < 64; ++i)
    kept.pixels.insert(kept.pixels.end(), k_picture.begin(), k_picture.end());
  const RgbaImage original = kept;
  TextureHandle texture;
  test::TestWindow window = background_window();
  window.on_create = [&](CreationContext& context) {
    texture = context.gui->load_texture("straight", kept, TextureOptions{});
  };
  const auto shot = test::capture_window(window, [&](FrameContext&, int) {
    ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(texture->draw_id()),
                                             ImVec2(20, 20), ImVec2(120, 120));
  });
  ASSERT_TRUE(shot.has_value()) << shot.error();
  EXPECT_EQ(kept.pixels, original.pixels);
  Pixel want{};
  for (int k = 0; k < 3; ++k) {
    const double a = k_picture[3] / 255.0;
    want[k] = static_cast<std::uint8_t>(std::lround(k_picture[k] * a + k_background[k] * (1 - a)));
  }
  want[3] = 255;
  const Pixel got = test::pixel_at(*shot, 70, 70);
  EXPECT_TRUE(test::near_colour(got, want, k_tolerance))
      << test::rgb_text(got) << ", want " << test::rgb_text(want);
}

TEST(PremultipliedPaint, TextShowsOnlyItsGlyphsOverTheBackground) {
  VANTORI_REQUIRE_DISPLAY();
  constexpr Pixel k_text{255, 200, 0, 255};
  const char* text = "Hola, ñandú";
  ImVec2 origin(20, 40), size;
  const auto shot = test::capture_window(background_window(), [&](FrameContext&, int) {
    const SizedFont font = pixel_font(32.0f);
    size = font.font->CalcTextSizeA(font.font->FontSize, 1000.0f, 0.0f, text);
    ImGui::GetBackgroundDrawList()->AddText(font.font, font.font->FontSize, origin,
                                            IM_COL32(k_text[0], k_text[1], k_text[2], 255), text);
  });
  ASSERT_TRUE(shot.has_value()) << shot.error();
  ASSERT_GT(size.x, 50.0f);
  // Monochrome glyphs: inside the text's box every pixel is either ink or background.
  int ink = 0, background = 0, other = 0;
  for (auto y = std::uint32_t(origin.y); y < std::uint32_t(origin.y + size.y); ++y) {
    for (auto x = std::uint32_t(origin.x); x < std::uint32_t(origin.x + size.x); ++x) {
      const Pixel p = test::pixel_at(*shot, x, y);
      if (test::near_colour(p, k_text, k_tolerance)) {
        ++ink;
      } else if (test::near_colour(p, k_background, k_tolerance)) {
        ++background;
      } else {
        ++other;
        if (other < 5) ADD_FAILURE() << "(" << x << ", " << y << ") is " << test::rgb_text(p);
      }
    }
  }
  EXPECT_GT(ink, 100);
  EXPECT_GT(background, ink);
  EXPECT_EQ(other, 0);
  // Just left of the first glyph is background.
  EXPECT_EQ(
      test::pixel_at(*shot, std::uint32_t(origin.x) - 1, std::uint32_t(origin.y + size.y / 2)),
      k_background);
}

TEST(PremultipliedPaint, AntiAliasedEdgesBlendTowardsTheBackground) {
  VANTORI_REQUIRE_DISPLAY();
  constexpr Pixel k_disc{220, 0, 0, 255};
  const auto shot = test::capture_window(background_window(), [&](FrameContext&, int) {
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    ASSERT_TRUE(list.Flags & ImDrawListFlags_AntiAliasedFill);
    list.AddCircleFilled(ImVec2(100.3f, 100.7f), 40.6f, IM_COL32(k_disc[0], 0, 0, 255), 64);
  });
  ASSERT_TRUE(shot.has_value()) << shot.error();
  // Along a row through the centre every pixel is background and disc mixed by one coverage:
  // green gives the coverage, red must agree with it.
  int edge_pixels = 0;
  for (std::uint32_t x = 40; x < 160; ++x) {
    const Pixel p = test::pixel_at(*shot, x, 100);
    const double coverage = 1.0 - p[1] / double(k_background[1]);
    const double red = k_background[0] + coverage * (k_disc[0] - k_background[0]);
    EXPECT_NEAR(p[0], red, 3.0) << "x " << x << ": " << test::rgb_text(p);
    EXPECT_NEAR(p[2], k_background[2] * (1 - coverage), 3.0)
        << "x " << x << ": " << test::rgb_text(p);
    if (coverage > 0.1 && coverage < 0.9) ++edge_pixels;
  }
  EXPECT_GE(edge_pixels, 1);  // the edge is anti-aliased, not cut
}

}  // namespace
}  // namespace vantori
