/*
 * Checks the pure launcher layout against fixed numbers: one worked example at 960×600, the scale
 * rule at other window sizes, the crop of a still image to fill the window, and the point-grid
 * toggle icons. Each test builds a layout or cell list and compares rectangles corner by corner
 * with a tolerance through expect_rect.
 */
#include "ui/launcher_screen_layout.hpp"

#include <gtest/gtest.h>

#include "ui/color_printer.hpp"

namespace vantori {
namespace {

constexpr float k_still_aspect = 1672.0F / 941.0F;
const ImVec2 k_logo{900, 319};

void expect_rect(Rect got, Rect want, const char* what, float tol = 0.01F) {
  EXPECT_NEAR(got.min.x, want.min.x, tol) << what;
  EXPECT_NEAR(got.min.y, want.min.y, tol) << what;
  EXPECT_NEAR(got.max.x, want.max.x, tol) << what;
  EXPECT_NEAR(got.max.y, want.max.y, tol) << what;
}

// At 960×600 the scale is 1. The card column is centred at a quarter of the width, 240. The
// 294-wide logo sits from 93 to 387 around that centre, and its height keeps the 900:319 ratio.
// With 250 of content the box is 254 wide and 300 high about card_cy.
TEST(LauncherScreenLayout, WorkedExampleAt960By600) {
  const auto l = launcher_screen_layout({{0, 0}, {960, 600}}, k_still_aspect, k_logo, 250.0F);
  EXPECT_EQ(l.s, 1.0F);
  EXPECT_EQ(l.fw, 2.0F);
  EXPECT_FLOAT_EQ(l.card_cx, 240.0F);
  expect_rect(l.logo, {{93, 12}, {387, 12 + 294.0F * 319 / 900}}, "logo");
  EXPECT_NEAR(l.card_cy, 343.1F, 0.01F);
  expect_rect(card_box(l, 250.0F), {{113, 193.1F}, {367, 493.1F}}, "card box");
  expect_rect(l.ad_box, {{704, 56}, {944, 216}}, "ad box");
  expect_rect(l.theme_toggle, {{914, 16}, {944, 46}}, "theme toggle");
  expect_rect(l.video_toggle, {{878, 16}, {908, 46}}, "video toggle");
  expect_rect(l.bottom_bar, {{0, 570}, {960, 600}}, "bottom bar");
  const float xs[] = {8, 36, 64};
  for (int i = 0; i < 3; ++i)
    expect_rect(l.link_buttons[i], {{xs[i], 574}, {xs[i] + 22, 596}}, "link");
  EXPECT_FLOAT_EQ(l.legal_anchor.x, 950.0F);
  EXPECT_FLOAT_EQ(l.legal_anchor.y, 585.0F);
  // The content starts p below the top of a box card_height high, centred on cy.
  EXPECT_NEAR(l.card_content.min.y, 343.1F - 125.0F + 12.0F, 0.01F);
  EXPECT_FLOAT_EQ(l.card_content.width(), 230.0F);
  // The tallest card that fits between the logo and the bottom bar.
  EXPECT_NEAR(l.card_room, 570.0F - (12 + 294.0F * 319 / 900), 0.01F);
}

// With 380 of content the box is exactly 380 high: 190 on each side of the same centre as before.
TEST(LauncherScreenLayout, CardBoxGrowsWithItsContent) {
  const auto l = launcher_screen_layout({{0, 0}, {960, 600}}, k_still_aspect, k_logo, 380.0F);
  expect_rect(card_box(l, 380.0F), {{113, 343.1F - 190}, {367, 343.1F + 190}}, "tall card");
  EXPECT_NEAR(l.card_content.min.y, 343.1F - 190 + 12, 0.01F);
}

TEST(LauncherScreenLayout, ScaleRuleAtOtherSizes) {
  struct Case {
    float w, h, s, fw;
  };
  for (auto c :
       {Case{860, 540, 0.8958333F, 2}, Case{1920, 1200, 1.6F, 3}, Case{700, 600, 0.8F, 2}}) {
    const auto l = launcher_screen_layout({{0, 0}, {c.w, c.h}}, k_still_aspect, k_logo, 300.0F);
    EXPECT_NEAR(l.s, c.s, 1e-5F) << c.w << "x" << c.h;
    EXPECT_EQ(l.fw, c.fw) << c.w << "x" << c.h;
    EXPECT_NEAR(l.ad_box.max.x, c.w - 16 * c.s, 1e-3F);
    EXPECT_NEAR(l.ad_box.width(), 240 * c.s, 1e-3F);
    EXPECT_NEAR(l.bottom_bar.min.y, c.h - 30 * c.s, 1e-3F);
    EXPECT_NEAR(l.card_outer_width, 254 * c.s, 1e-3F);
    EXPECT_NEAR(l.card_cx, c.w / 4, 1e-3F);
  }
}

// A window narrower than the still shows the middle 1.6/1.7768 ≈ 0.9005 of its width, leaving
// 0.0497 off each side. A wider window shows 1.7768/2 ≈ 0.8884 of its height, leaving 0.0558 off
// the top and bottom. A matching aspect keeps the whole image.
TEST(CoverFitUv, CutsTheLongAxisEqually) {
  struct Case {
    float a;
    Rect uv;
  };
  for (auto c : {Case{1.6F, {{0.0497F, 0}, {0.9503F, 1}}}, Case{2.0F, {{0, 0.0558F}, {1, 0.9442F}}},
                 Case{k_still_aspect, {{0, 0}, {1, 1}}}})
    expect_rect(cover_fit_uv(c.a, k_still_aspect), c.uv, "uv", 1e-4F);
}

// The theme button's centre is (929, 31). An 8×8 grid of 3-point cells spans 24 points, so every
// cell stays within 12 of that centre.
TEST(ToggleIcons, EightByEightCellsOfThreePointsCentredOnTheButton) {
  const Rect theme{{914, 16}, {944, 46}};
  struct Case {
    ToggleIcon icon;
    std::size_t cells;
    Color32 first;
  };
  for (auto c :
       {Case{ToggleIcon::Moon, 36, {222, 222, 205}}, Case{ToggleIcon::Sun, 64, {255, 170, 0}},
        Case{ToggleIcon::Play, 20, k_white}, Case{ToggleIcon::Pause, 24, k_white}}) {
    const auto cells = toggle_icon_cells(c.icon, theme, 1.0F);
    ASSERT_EQ(cells.size(), c.cells);
    EXPECT_EQ(cells[0].color, c.first);
    for (const auto& cell : cells) {
      EXPECT_FLOAT_EQ(cell.rect.width(), 3.0F);
      EXPECT_GE(cell.rect.min.x, 929 - 12.0F);
      EXPECT_LE(cell.rect.max.x, 929 + 12.0F);
    }
  }
  // The moon's craters: the "c" cells in the darker key colour.
  const auto moon = toggle_icon_cells(ToggleIcon::Moon, theme, 1.0F);
  EXPECT_EQ(moon[7].color, (Color32{160, 160, 145}));
  // Cell 7 starts two cells right of and two below the grid's top-left corner.
  EXPECT_EQ(moon[7].rect.min.x, 929 - 12 + 2 * 3.0F);
  EXPECT_EQ(moon[7].rect.min.y, 31 - 12 + 2 * 3.0F);
  // Cells grow to whole points, at least 3.
  EXPECT_FLOAT_EQ(toggle_icon_cells(ToggleIcon::Pause, theme, 1.6F)[0].rect.width(), 5.0F);
  // The scaled cell is 3·1.6 = 4.8, which becomes 5. At 0.8 the cell is 2.4, and the 3-point
  // minimum holds.
  EXPECT_FLOAT_EQ(toggle_icon_cells(ToggleIcon::Pause, theme, 0.8F)[0].rect.width(), 3.0F);
}

}  // namespace
}  // namespace vantori
