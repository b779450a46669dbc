#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/pixel_font_atlas.hpp"
#include "platform/fonts/pixel_fonts.hpp"
#include "support/headless_imgui.hpp"

namespace vantori {
namespace {

// All sizes in one ImGui build: what the joined atlas must draw exactly like.
std::unique_ptr<ImFontAtlas> single_bake(float pixels_per_point) {
  auto atlas = std::make_unique<ImFontAtlas>();
  add_pixel_fonts(*atlas, pixels_per_point);
  EXPECT_TRUE(atlas->Build());
  return atlas;
}

// The coverage texels of a texture rectangle given in texture coordinates.
std::vector<unsigned char> texels(const ImFontAtlas& atlas, float u0, float v0, float u1,
                                  float v1) {
  const auto x0 = static_cast<int>(std::lround(u0 * atlas.TexWidth));
  const auto y0 = static_cast<int>(std::lround(v0 * atlas.TexHeight));
  const auto x1 = static_cast<int>(std::lround(u1 * atlas.TexWidth));
  const auto y1 = static_cast<int>(std::lround(v1 * atlas.TexHeight));
  std::vector<unsigned char> out;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) out.push_back(atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
  }
  return out;
}

// The texel under a texture coordinate, as the sampler sees it at that point.
unsigned char texel_at(const ImFontAtlas& atlas, ImVec2 uv) {
  const auto x = static_cast<int>(std::floor(uv.x * atlas.TexWidth));
  const auto y = static_cast<int>(std::floor(uv.y * atlas.TexHeight));
  return atlas.TexPixelsAlpha8[y * atlas.TexWidth + x];
}

void expect_same_fonts(const ImFontAtlas& joined, const ImFontAtlas& single) {
  ASSERT_NE(joined.TexPixelsAlpha8, nullptr);
  ASSERT_EQ(joined.TexPixelsRGBA32, nullptr);  // RGBA would be four times the memory
  ASSERT_EQ(joined.Fonts.Size, single.Fonts.Size);
  for (int f = 0; f < single.Fonts.Size; ++f) {
    const ImFont& a = *joined.Fonts[f];
    const ImFont& b = *single.Fonts[f];
    SCOPED_TRACE(std::string(b.ConfigData->Name));
    ASSERT_NE(a.ConfigData, nullptr);
    EXPECT_STREQ(a.ConfigData->Name, b.ConfigData->Name);
    EXPECT_EQ(a.ContainerAtlas, &joined);
    EXPECT_EQ(a.FontSize, b.FontSize);
    EXPECT_EQ(a.Ascent, b.Ascent);
    EXPECT_EQ(a.Descent, b.Descent);
    EXPECT_EQ(a.FallbackChar, b.FallbackChar);
    EXPECT_EQ(a.EllipsisChar, b.EllipsisChar);
    EXPECT_EQ(a.FallbackAdvanceX, b.FallbackAdvanceX);
    ASSERT_EQ(a.Glyphs.Size, b.Glyphs.Size);
    for (int g = 0; g < b.Glyphs.Size; ++g) {
      const ImFontGlyph& ga = a.Glyphs[g];
      const ImFontGlyph& gb = b.Glyphs[g];
      ASSERT_EQ(ga.Codepoint, gb.Codepoint);
      EXPECT_EQ(ga.Visible, gb.Visible) << gb.Codepoint;
      EXPECT_EQ(ga.AdvanceX, gb.AdvanceX) << gb.Codepoint;
      EXPECT_EQ(ga.X0, gb.X0) << gb.Codepoint;
      EXPECT_EQ(ga.Y0, gb.Y0) << gb.Codepoint;
      EXPECT_EQ(ga.X1, gb.X1) << gb.Codepoint;
      EXPECT_EQ(ga.Y1, gb.Y1) << gb.Codepoint;
      // Same size in texels as on screen, and the same pixels.
      EXPECT_EQ(std::lround((ga.U1 - ga.U0) * joined.TexWidth), std::lround(ga.X1 - ga.X0));
      EXPECT_EQ(std::lround((ga.V1 - ga.V0) * joined.TexHeight), std::lround(ga.Y1 - ga.Y0));
      EXPECT_EQ(texels(joined, ga.U0, ga.V0, ga.U1, ga.V1),
                texels(single, gb.U0, gb.V0, gb.U1, gb.V1))
          << gb.Codepoint;
    }
  }
  // Shapes sample the white texel; anti-aliased lines sample their baked rows.
  EXPECT_EQ(texel_at(joined, joined.TexUvWhitePixel), 255);
  for (int n = 1; n <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++n) {
    const ImVec4 a = joined.TexUvLines[n];
    const ImVec4 b = single.TexUvLines[n];
    EXPECT_EQ(
        texels(joined, a.x, a.y - 0.5f / joined.TexHeight, a.z, a.y + 0.5f / joined.TexHeight),
        texels(single, b.x, b.y - 0.5f / single.TexHeight, b.z, b.y + 0.5f / single.TexHeight))
        << "line width " << n;
  }
}

TEST(PixelFontAtlas, JoinedPartsDrawExactlyLikeOneBakeOfAllSizes) {
  const auto single = single_bake(1.0f);
  for (int parts : {1, 3, 4}) {
    SCOPED_TRACE(parts);
    const auto joined = bake_pixel_font_atlas(1.0f, parts);
    expect_same_fonts(*joined, *single);
  }
}

// The window bakes the sizes of its first frame first and the larger ones after it.
TEST(PixelFontAtlas, SizesAppendedLaterDrawExactlyLikeOneBakeOfAllSizes) {
  for (const float density : {1.0f, 2.0f}) {
    SCOPED_TRACE(density);
    const auto single = single_bake(density);
    const int last = pixel_font_sizes(density).last;
    const auto joined = bake_pixel_font_atlas(density, 2, 26);
    ASSERT_EQ(joined->Fonts.back()->FontSize, 26.0f);
    auto part = bake_pixel_font_part(*joined, 27, last);
    append_pixel_font_part(*joined, *part);
    expect_same_fonts(*joined, *single);
  }
}

TEST(PixelFontAtlas, DoubleDensityScreenGetsTheSameGlyphsAsOneBake) {
  const auto single = single_bake(2.0f);
  const auto joined = bake_pixel_font_atlas(2.0f, 4);
  EXPECT_EQ(joined->Fonts.front()->FontSize, 14.0f);
  EXPECT_EQ(joined->Fonts.back()->FontSize, 84.0f);
  expect_same_fonts(*joined, *single);
}

// The window hands the atlas to ImGui: text is laid out and drawn from it, and releasing the
// context and then the atlas frees everything once (the sanitizer builds check that).
TEST(PixelFontAtlas, ServesAnImGuiContext) {
  auto atlas = bake_pixel_font_atlas(1.0f, pixel_font_bake_parts());
  (void)test::context_with_atlas(*atlas);
  ImGui::NewFrame();
  const SizedFont font = pixel_font(12.0f);
  EXPECT_EQ(font.font->FontSize, 12.0f);
  EXPECT_GT(font.font->CalcTextSizeA(font.size, 1e9f, 0.0f, "¿Listo? Año").x, 40.0f);
  ImGui::GetForegroundDrawList()->AddText(font.font, font.size, ImVec2(10, 10), 0xFFFFFFFF,
                                          "Jugar");
  ImGui::Render();
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  ImGui::DestroyContext();
  atlas.reset();
}

}  // namespace
}  // namespace vantori
