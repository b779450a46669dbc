/*
 * Checks colour premultiplication against fixed rows, the two theme palettes built from those
 * rows, and apply_visuals on a Dear ImGui style. Colours go through packed and from_imgui so that
 * comparisons are exact per byte.
 */
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include "ui/color.hpp"
#include "ui/color_printer.hpp"
#include "ui/visuals.hpp"

namespace vantori {

namespace {

// The results are not c·a/255. White at alpha 40 gives 110, not 40, so these rows pin down the
// exact byte that each input gives.
TEST(Premultiply, MatchesTheThemeTable) {
  struct Case {
    Color32 straight, premultiplied;
  };
  const Case cases[] = {
      {{12, 12, 14, 150}, {7, 7, 9, 150}},
      {{255, 255, 255, 40}, {110, 110, 110, 40}},
      {{0, 0, 0, 120}, {0, 0, 0, 120}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{170, 170, 170, 255}, {170, 170, 170, 255}},
      {{0, 0, 0, 110}, {0, 0, 0, 110}},
      {{255, 85, 85, 255}, {255, 85, 85, 255}},
      {{198, 198, 198, 225}, {187, 187, 187, 225}},
      {{85, 85, 85, 255}, {85, 85, 85, 255}},
      {{63, 63, 63, 255}, {63, 63, 63, 255}},
      {{90, 90, 90, 255}, {90, 90, 90, 255}},
      {{255, 255, 255, 30}, {96, 96, 96, 30}},
      {{170, 0, 0, 255}, {170, 0, 0, 255}},
      // The window's clear colour: 12 at alpha 180.
      {{12, 12, 12, 180}, {9, 9, 9, 180}},
  };
  for (const auto& c : cases) EXPECT_EQ(premultiply(c.straight), c.premultiplied);
}

// Alpha 0 clears the colour channels, and alpha 255 returns the input unchanged.
TEST(Premultiply, ZeroAlphaIsFullyTransparentAndOpaqueStaysAsIs) {
  EXPECT_EQ(premultiply({200, 100, 50, 0}), (Color32{0, 0, 0, 0}));
  EXPECT_EQ(premultiply({1, 2, 3, 255}), (Color32{1, 2, 3, 255}));
  // Small values go through the linear segment of the sRGB curve.
  EXPECT_EQ(premultiply({10, 10, 10, 128}).a, 128);
  EXPECT_LE(premultiply({10, 10, 10, 128}).r, 10);
}

// Each expected field is a premultiplied row of the table above. For example, the dark card fill
// {12,12,14,150} becomes {7,7,9,150}.
TEST(MakePalette, BothThemesInPremultipliedForm) {
  struct Case {
    bool dark;
    Palette expected;
  };
  const Case cases[] = {
      {true,
       {true,
        {7, 7, 9, 150},
        {110, 110, 110, 40},
        {0, 0, 0, 120},
        {255, 255, 255, 255},
        {170, 170, 170, 255},
        {0, 0, 0, 110},
        {255, 85, 85, 255}}},
      {false,
       {false,
        {187, 187, 187, 225},
        {255, 255, 255, 255},
        {85, 85, 85, 255},
        {63, 63, 63, 255},
        {90, 90, 90, 255},
        {96, 96, 96, 30},
        {170, 0, 0, 255}}},
  };
  for (const auto& c : cases) {
    const Palette p = make_palette(c.dark);
    const Palette& e = c.expected;
    EXPECT_EQ(p.is_dark, e.is_dark);
    EXPECT_EQ(p.card_fill, e.card_fill) << c.dark;
    EXPECT_EQ(p.highlight, e.highlight) << c.dark;
    EXPECT_EQ(p.shade, e.shade) << c.dark;
    EXPECT_EQ(p.text, e.text) << c.dark;
    EXPECT_EQ(p.text_dim, e.text_dim) << c.dark;
    EXPECT_EQ(p.accent, e.accent) << c.dark;
    EXPECT_EQ(p.error, e.error) << c.dark;
  }
}

// Rounds the float colour to the 8-bit packed form, so float noise cannot fail an equality.
ImU32 packed(const ImVec4& c) {
  return ImGui::ColorConvertFloat4ToU32(c);
}

// Starts from the light colours, a rounding of 9 and no frame border, to show that apply_visuals
// overwrites these fields rather than depending on them.
TEST(ApplyVisuals, TextFieldsAreBlackWithASquareGreyBorderWhateverCameBefore) {
  ImGuiStyle style;
  ImGui::StyleColorsLight(&style);
  style.FrameRounding = 9.0f;
  style.FrameBorderSize = 0.0f;
  apply_visuals(style);
  for (int col : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive})
    EXPECT_EQ(packed(style.Colors[col]), IM_COL32(0, 0, 0, 255));
  EXPECT_EQ(packed(style.Colors[ImGuiCol_Border]), IM_COL32(160, 160, 160, 255));
  EXPECT_EQ(style.FrameBorderSize, 2.0f);
  EXPECT_EQ(style.FrameRounding, 0.0f);
  EXPECT_EQ(packed(style.Colors[ImGuiCol_TextSelectedBg]), IM_COL32(0, 0, 160, 255));
  EXPECT_EQ(packed(style.Colors[ImGuiCol_PopupBg]), IM_COL32(27, 27, 27, 255));
  EXPECT_EQ(style.PopupBorderSize, 1.0f);
  EXPECT_EQ(style.PopupRounding, 6.0f);
}

// One style starts fresh, and the other starts with a different Alpha and is styled twice. Both
// end equal in Alpha and in every colour, so calling it once per frame settles on one result.
TEST(ApplyVisuals, IsTheSameEveryFrame) {
  ImGuiStyle a, b;
  apply_visuals(a);
  b.Alpha = 0.2f;
  apply_visuals(b);
  apply_visuals(b);
  EXPECT_EQ(a.Alpha, b.Alpha);
  for (int i = 0; i < ImGuiCol_COUNT; ++i) EXPECT_EQ(packed(a.Colors[i]), packed(b.Colors[i])) << i;
}

// Any colour that apply_visuals leaves translucent with the dark default's alpha must be that
// default premultiplied. More than five such colours are expected.
TEST(ApplyVisuals, TranslucentDefaultsArePremultiplied) {
  ImGuiStyle dark;
  ImGui::StyleColorsDark(&dark);
  ImGuiStyle style;
  apply_visuals(style);
  int translucent = 0;
  for (int i = 0; i < ImGuiCol_COUNT; ++i) {
    const Color32 got = from_imgui(packed(style.Colors[i]));
    const Color32 straight = from_imgui(packed(dark.Colors[i]));
    if (got.a < 255 && got.a == straight.a) {  // a dark default the visuals leave as it is
      ++translucent;
      EXPECT_EQ(got, premultiply(straight)) << i;
    }
  }
  EXPECT_GT(translucent, 5);  // scrollbars, headers, separators, resize grips, tabs, dimming
  // The modal dimming colour is checked against its own straight value, since it does not follow
  // the dark default.
  EXPECT_EQ(from_imgui(packed(style.Colors[ImGuiCol_ModalWindowDimBg])),
            premultiply(Color32{204, 204, 204, 89}));
}

}  // namespace
}  // namespace vantori
