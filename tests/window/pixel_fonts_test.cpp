/*
 * Builds an ImGui context with no display, bakes the pixel fonts into its atlas at scale 1 and
 * times the build, then checks the result from several sides. SetUp must run add_pixel_fonts
 * before Build and fetch the alpha-8 atlas only after it, because the atlas bytes exist only once
 * built. The tests read the font list, the glyph range table, those atlas bytes and the SizedFont
 * that pixel_font picks for a requested point size. One test swaps in a double-density context to
 * check that sizes stay in points.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>

#include "platform/fonts/pixel_fonts.hpp"

namespace vantori {
namespace {

// An ImGui context with the pixel fonts baked, without a display.
class PixelFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(960, 600);
    add_pixel_fonts(*io.Fonts, 1.0f);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(io.Fonts->Build());
    build_seconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One byte per texel, width times height bytes in all; the anti-aliasing test walks exactly
    // that many.
    io.Fonts->GetTexDataAsAlpha8(&atlas_, &atlas_width_, &atlas_height_);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  double build_seconds_ = 0;
  unsigned char* atlas_ = nullptr;
  int atlas_width_ = 0;
  int atlas_height_ = 0;
};

TEST_F(PixelFonts, EverySizeFromNineToFortyTwoPixelsIsBaked) {
  const auto& fonts = ImGui::GetIO().Fonts->Fonts;
  // One baked font per whole pixel size, smallest first, so the font for px sits at index px minus
  // the minimum.
  ASSERT_EQ(fonts.Size, k_max_font_pixels - k_min_font_pixels + 1);
  for (int px = k_min_font_pixels; px <= k_max_font_pixels; ++px) {
    EXPECT_EQ(fonts[px - k_min_font_pixels]->FontSize, static_cast<float>(px));
  }
  // Prints the atlas size and build time for information only; nothing is asserted on them.
  std::printf("atlas %dx%d built in %.0f ms\n", atlas_width_, atlas_height_, build_seconds_ * 1e3);
}

TEST_F(PixelFonts, SpanishLettersAndPunctuationHaveGlyphsAtEverySize) {
  const ImWchar wanted[] = {u'ñ', u'Ñ', u'á', u'é', u'í', u'ó', u'ú', u'ü', u'Á', u'É', u'Í',
                            u'Ó', u'Ú', u'¿', u'¡', u'…', u'–', u'—', u'“', u'”', u'«', u'»',
                            u'€', u'←', u'→', u'↑', u'↓', u'·', u'©', u'A', u'z', u'0', u'@'};
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (ImWchar c : wanted) {
      // Without the fallback a missing glyph gives null instead of the replacement glyph, so each
      // absent character is reported with its code and font size.
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr)
          << "U+" << std::hex << c << " at " << font->FontSize << " px";
    }
  }
}

TEST_F(PixelFonts, GlyphRangesCoverLatinOneAndTheScreensPunctuation) {
  const ImWchar* ranges = pixel_font_ranges();
  auto covered = [&](ImWchar c) {
    // The table uses ImGui's format: inclusive pairs of first and last code point, ended by a 0.
    for (const ImWchar* r = ranges; r[0] != 0; r += 2) {
      if (c >= r[0] && c <= r[1]) return true;
    }
    return false;
  };
  for (ImWchar c = 0x20; c <= 0xFF; ++c) EXPECT_TRUE(covered(c)) << c;
  EXPECT_TRUE(covered(0x2026));   // …
  EXPECT_TRUE(covered(0x2192));   // →
  EXPECT_FALSE(covered(0x4E00));  // no CJK
}

// Monochrome rendering: every atlas texel is fully on or off, so text has no grey fringes.
TEST_F(PixelFonts, GlyphsAreRenderedWithoutAntiAliasing) {
  ASSERT_NE(atlas_, nullptr);
  long on = 0;
  long grey = 0;
  // The white rectangle and the mouse cursor shapes ImGui adds are also two-level.
  for (int i = 0; i < atlas_width_ * atlas_height_; ++i) {
    if (atlas_[i] == 255)
      ++on;
    else if (atlas_[i] != 0)
      ++grey;
  }
  // More than 10000 fully-on texels shows glyphs were really drawn, so a blank atlas cannot pass
  // the grey check.
  EXPECT_GT(on, 10000);
  EXPECT_EQ(grey, 0);
}

TEST_F(PixelFonts, TextSizeSnapsToAWholeBakedPixelSize) {
  struct Case {
    float points;
    float size;
  };
  // Nothing below the font's grid of 9 pixels: 9 points at the smallest scale are drawn at 9.
  const Case cases[] = {{9.0f, 9.0f}, {10.4f, 10.0f}, {10.6f, 11.0f}, {26.0f, 26.0f},
                        {7.2f, 9.0f}, {41.6f, 42.0f}, {3.0f, 9.0f},   {100.0f, 42.0f}};
  // Sizes round to the nearest whole pixel and clamp to the baked range: 10.4 gives 10, 10.6 gives
  // 11, 3 and 7.2 give the smallest, 9, and 100 gives the largest, 42.
  for (const auto& c : cases) {
    const SizedFont font = pixel_font(c.points);
    ASSERT_NE(font.font, nullptr);
    EXPECT_EQ(font.size, c.size) << c.points;
    EXPECT_EQ(font.font->FontSize, c.size) << c.points;
  }
}

TEST_F(PixelFonts, OnADoubleDensityScreenSizesAreInPoints) {
  // Drops the fixture's scale-1 context; TearDown destroys this one instead.
  ImGui::DestroyContext();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplayFramebufferScale = ImVec2(2.0f, 2.0f);
  add_pixel_fonts(*io.Fonts, 2.0f);
  ASSERT_TRUE(io.Fonts->Build());
  // With a framebuffer scale of 2 the fonts are baked at twice the pixels: 10 points picks the 20
  // px font, reported as size 10; 10.2 points is 20.4 px, rounded to 20, so still 10; 10.3 points
  // is 20.6 px, which rounds to the 21 px font.
  const SizedFont font = pixel_font(10.0f);
  EXPECT_EQ(font.font->FontSize, 20.0f);
  EXPECT_EQ(font.size, 10.0f);
  EXPECT_EQ(pixel_font(10.2f).size, 10.0f);
  EXPECT_EQ(pixel_font(10.3f).font->FontSize, 21.0f);
}

TEST_F(PixelFonts, TextLayoutWidensWithSize) {
  const SizedFont small = pixel_font(10.0f);
  const SizedFont large = pixel_font(20.0f);
  // A max width of 1e9 and a wrap width of 0 keep the text on one line.
  const float w10 = small.font->CalcTextSizeA(small.size, 1e9f, 0.0f, "Jugar ¿Listo?").x;
  const float w20 = large.font->CalcTextSizeA(large.size, 1e9f, 0.0f, "Jugar ¿Listo?").x;
  EXPECT_GT(w10, 20.0f);
  // Each size is baked on its own pixel grid, so the widths only come near a ratio of 2, within
  // 0.25.
  EXPECT_NEAR(w20 / w10, 2.0f, 0.25f);
}

}  // namespace
}  // namespace vantori
