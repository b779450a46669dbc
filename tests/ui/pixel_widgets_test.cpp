/*
 * Tests for the pixel-art widget helpers. The pure helpers come first: window scale, frame width,
 * shadow colour, gap rounding, button colours, the nine-rectangle frame and the framed screenshot
 * image. Then widgets are drawn into a headless ImGui context, and each frame's draw list is read
 * back as quads. The local filters split those quads into filled rectangles and font glyphs, so
 * tests can check colours, painting order and positions. Interaction tests drive the mouse or keys
 * one frame at a time, because a click is only reported on the frame where the button is released.
 */
#include "ui/pixel_widgets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "support/headless_imgui.hpp"
#include "ui/color_printer.hpp"

namespace vantori {

namespace {

using test::DrawnQuad;
using test::HeadlessImGui;

TEST(UiScale, ClampsTheSmallerRatio) {
  struct Case {
    float w, h, s;
  };
  // The scale is the smaller of w/960 and h/600, clamped to [0.8, 1.6]. For 860x540, 860/960 =
  // 0.8958 and 540/600 = 0.9, so 0.8958 is used. For 1920x1200 both ratios are 2, which is clamped
  // to 1.6. For 700x600, 0.729 is raised to 0.8. For 1200x600 the smaller ratio, 1.0, is used.
  for (auto c : {Case{960, 600, 1.0f}, Case{860, 540, 0.8958333f}, Case{1920, 1200, 1.6f},
                 Case{700, 600, 0.8f}, Case{1200, 600, 1.0f}})
    EXPECT_NEAR(ui_scale(c.w, c.h), c.s, 1e-5f) << c.w << "x" << c.h;
}

TEST(FrameWidth, RoundsHalvesAwayFromZeroAndIsAtLeastTwo) {
  struct Case {
    float s, w;
  };
  // The width is 2 × scale, rounded half away from zero and never below 2. So 1.25 gives 2.5,
  // which becomes 3. 1.75 gives 3.5, which becomes 4. 0.5 gives 1, which is raised to 2.
  for (auto c :
       {Case{0.8f, 2}, Case{1.0f, 2}, Case{1.25f, 3}, Case{1.6f, 3}, Case{0.5f, 2}, Case{1.75f, 4}})
    EXPECT_EQ(frame_width(c.s), c.w) << c.s;
}

TEST(ShadowColor, QuartersEachChannelAndIsOpaque) {
  struct Case {
    Color32 in, out;
  };
  // Each colour channel is divided by 4 and truncated, so 255 gives 63 and 3, 2, 1 give 0. Alpha
  // is always forced to 255, even when the input alpha is 7.
  for (auto c : {Case{{255, 255, 255, 255}, {63, 63, 63, 255}},
                 Case{{255, 255, 160, 255}, {63, 63, 40, 255}},
                 Case{{160, 160, 160, 255}, {40, 40, 40, 255}}, Case{{3, 2, 1, 7}, {0, 0, 0, 255}}})
    EXPECT_EQ(shadow_color(c.in), c.out);
}

TEST(Gap, RoundsToTheNearestThirtySecond) {
  EXPECT_EQ(gap(8.0f), 8.0f);
  // The value is rounded to the nearest 1/32. For example 2.3 × 32 = 73.6, which rounds to 74, and
  // 0.8958333 × 6 = 5.375, which is exactly 172/32.
  EXPECT_EQ(gap(2.3f), 74.0f / 32.0f);
  EXPECT_EQ(gap(0.8958333f * 6.0f), 172.0f / 32.0f);
}

TEST(ButtonLook, ColoursOfEachLookAndTheDisabledSet) {
  struct Case {
    ButtonLook look;
    ButtonColors colours;
    Color32 hovered_fill;
  };
  // The enabled colours differ for each look. The hovered fill is derived from the enabled fill by
  // hover_fill. The disabled set checked below is the same for every look.
  const Case cases[] = {
      {ButtonLook::Grey, {{111, 111, 111}, {170, 170, 170}, {72, 72, 72}}, {128, 128, 128}},
      {ButtonLook::Green, {{60, 133, 39}, {98, 178, 66}, {38, 90, 24}}, {83, 148, 65}},
      {ButtonLook::Dark, {{52, 52, 56}, {80, 80, 86}, {30, 30, 32}}, {76, 76, 80}},
  };
  for (const auto& c : cases) {
    auto got = button_colors(c.look, true);
    EXPECT_EQ(got.fill, c.colours.fill);
    EXPECT_EQ(got.light, c.colours.light);
    EXPECT_EQ(got.dark, c.colours.dark);
    EXPECT_EQ(hover_fill(got.fill), c.hovered_fill);
    auto off = button_colors(c.look, false);
    EXPECT_EQ(off.fill, (Color32{44, 44, 44}));
    EXPECT_EQ(off.light, (Color32{60, 60, 60}));
    EXPECT_EQ(off.dark, (Color32{30, 30, 30}));
  }
}

TEST(PixelFrameShapes, NineRectanglesInPaintingOrder) {
  const Color32 fill{1, 1, 1}, light{2, 2, 2}, dark{3, 3, 3}, outline{4, 4, 4};
  // The rectangle runs from 10 to 110 across and 20 to 60 down, with a frame width of 2. The four
  // outline strips come first; the side strips span only from 22 to 58 so they don't overlap the
  // top and bottom strips. Then the inner fill is painted, then the light top and left edges over
  // it, then the dark bottom and right edges last.
  const auto shapes = pixel_frame_shapes({{10, 20}, {110, 60}}, fill, light, dark, outline, 2);
  const FilledRect expected[] = {
      {{{10, 20}, {110, 22}}, outline}, {{{10, 58}, {110, 60}}, outline},
      {{{10, 22}, {12, 58}}, outline},  {{{108, 22}, {110, 58}}, outline},
      {{{12, 22}, {108, 58}}, fill},    {{{12, 22}, {108, 24}}, light},
      {{{12, 22}, {14, 58}}, light},    {{{12, 56}, {108, 58}}, dark},
      {{{106, 22}, {108, 58}}, dark},
  };
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(shapes[i].rect, expected[i].rect) << "rectangle " << i + 1;
    EXPECT_EQ(shapes[i].color, expected[i].color) << "rectangle " << i + 1;
  }
}

TEST(FramedImage, ShowsThePartOfTheScreenPictureBehindTheRectangle) {
  const Palette palette = make_palette(true);
  const auto texture = reinterpret_cast<ImTextureID>(42);
  const Rect screen{{0, 0}, {960, 600}};
  const Rect uv{{0.05f, 0.0f}, {0.95f, 1.0f}};
  // The image's texture coordinates are the card's share of the screen, mapped into the uv window.
  // For x that is 0.05 + (113/960) × 0.9 ≈ 0.1559. For y the uv range is 0 to 1, so it is simply
  // 193/600.
  const Rect card{{113, 193}, {367, 493}};
  const auto shapes = framed_image(palette, card, texture, screen, uv, 2);
  const auto* quad = std::get_if<TexturedQuad>(&shapes[0]);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->texture, texture);
  EXPECT_EQ(quad->rect, card);
  EXPECT_EQ(quad->tint, k_white);
  EXPECT_NEAR(quad->uv.min.x, 113.0f / 960 * 0.9f + 0.05f, 1e-6);
  EXPECT_NEAR(quad->uv.min.y, 193.0f / 600, 1e-6);
  EXPECT_NEAR(quad->uv.max.x, 367.0f / 960 * 0.9f + 0.05f, 1e-6);
  EXPECT_NEAR(quad->uv.max.y, 493.0f / 600, 1e-6);
  // After the textured quad, the shapes hold the same nine frame rectangles that
  // pixel_frame_shapes gives for the card fill, highlight, shade and a black outline. They are
  // checked one by one against it at offset i + 1.
  const auto frame =
      pixel_frame_shapes(card, palette.card_fill, palette.highlight, palette.shade, k_black, 2);
  for (int i = 0; i < 9; ++i) {
    const auto* r = std::get_if<FilledRect>(&shapes[i + 1]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rect, frame[i].rect);
    EXPECT_EQ(r->color, frame[i].color);
  }
}

// Quads of the draw list that are not glyphs.
std::vector<DrawnQuad> rects_of(const std::vector<DrawnQuad>& quads) {
  std::vector<DrawnQuad> out;
  for (const auto& q : quads)
    if (q.uv_min.x == q.uv_max.x) out.push_back(q);  // filled rects sample the white texel
  return out;
}

// Text glyphs are told apart from filled rectangles by a non-empty uv span on the font texture.
// The colour filter keeps shadow glyphs and label glyphs separate.
std::vector<DrawnQuad> glyphs_of(const std::vector<DrawnQuad>& quads, Color32 colour) {
  std::vector<DrawnQuad> out;
  for (const auto& q : quads)
    if (q.uv_min.x != q.uv_max.x && q.texture == HeadlessImGui::k_font_texture &&
        from_imgui(q.color) == colour)
      out.push_back(q);
  return out;
}

// Where the first glyph of that colour stands in painting order.
std::ptrdiff_t first_glyph(const std::vector<DrawnQuad>& quads, Color32 colour) {
  for (std::size_t i = 0; i < quads.size(); ++i)
    if (quads[i].texture == HeadlessImGui::k_font_texture && from_imgui(quads[i].color) == colour)
      return std::ptrdiff_t(i);
  return -1;
}

// The rectangle starts inverted (min at FLT_MAX, max at -FLT_MAX), so the first quad sets both
// corners. An empty list returns the inverted rectangle unchanged.
Rect bounds(const std::vector<DrawnQuad>& quads) {
  Rect r{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
  for (const auto& q : quads) {
    r.min = {std::min(r.min.x, q.min.x), std::min(r.min.y, q.min.y)};
    r.max = {std::max(r.max.x, q.max.x), std::max(r.max.y, q.max.y)};
  }
  return r;
}

TEST(PixelButton, PaintsTheLooksColoursForEachState) {
  HeadlessImGui gui;
  struct Case {
    ButtonLook look;
    bool enabled, hovered;
    Color32 fill, outline, text;
  };
  const Case cases[] = {
      {ButtonLook::Grey, true, false, {111, 111, 111}, k_black, k_white},
      {ButtonLook::Grey, true, true, {128, 128, 128}, k_white, {255, 255, 160}},
      {ButtonLook::Green, true, false, {60, 133, 39}, k_black, k_white},
      {ButtonLook::Green, true, true, {83, 148, 65}, k_white, {255, 255, 160}},
      {ButtonLook::Dark, true, true, {76, 76, 80}, k_white, {255, 255, 160}},
      // Disabled never shows the hover look.
      {ButtonLook::Green, false, true, {44, 44, 44}, k_black, {160, 160, 160}},
  };
  const Rect rect{{100, 100}, {300, 140}};
  for (const auto& c : cases) {
    gui.begin_frame();
    pixel_button(*ImGui::GetWindowDrawList(), rect, "Jugar", c.look, c.enabled, c.hovered, 1.0f);
    const auto quads = gui.end_frame();
    const auto rects = rects_of(quads);
    // Exactly the nine frame rectangles are expected, in pixel_frame_shapes order. So indices 0–3
    // are the outline, 4 is the fill, 5 is the top light edge and 8 is the right dark edge.
    ASSERT_EQ(rects.size(), 9u);
    const auto colours = button_colors(c.look, c.enabled);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(from_imgui(rects[i].color), c.outline) << i;
    EXPECT_EQ(from_imgui(rects[4].color), c.fill);
    EXPECT_EQ(from_imgui(rects[5].color), colours.light);
    EXPECT_EQ(from_imgui(rects[8].color), colours.dark);
    EXPECT_EQ(rects[0].min.x, 100);
    EXPECT_EQ(rects[0].max.y, 102);  // frame width 2 at scale 1

    // The shadow comes first, offset by half a frame width, then the label itself.
    const auto shadow = glyphs_of(quads, shadow_color(c.text));
    const auto label = glyphs_of(quads, c.text);
    ASSERT_EQ(shadow.size(), 5u);
    ASSERT_EQ(label.size(), 5u);
    // The shadow is painted before the label so the label lands on top of it.
    EXPECT_LT(first_glyph(quads, shadow_color(c.text)), first_glyph(quads, c.text));
    const Rect lb = bounds(label), sb = bounds(shadow);
    // The offset of 1 is half of the frame width, which is 2 at scale 1.
    EXPECT_FLOAT_EQ(sb.min.x - lb.min.x, 1.0f);
    EXPECT_FLOAT_EQ(sb.min.y - lb.min.y, 1.0f);
    // The label is centred in the rectangle 100..300 by 100..140, whose centre is (200, 120). The
    // tolerances allow for glyph side bearings.
    EXPECT_NEAR(lb.center().x, 200.0f, 3.0f);
    EXPECT_NEAR(lb.center().y, 120.0f, 4.0f);
  }
}

TEST(PixelButton, EmptyLabelPaintsOnlyTheFrame) {
  HeadlessImGui gui;
  gui.begin_frame();
  pixel_button(*ImGui::GetWindowDrawList(), {{0, 0}, {30, 30}}, "", ButtonLook::Dark, true, false,
               1.0f);
  // With no label there are no glyph quads at all, only the nine frame rectangles.
  EXPECT_EQ(gui.end_frame().size(), 9u);
}

TEST(PixelButton, FontSizeIsTheSmallerOfHeightShareAndScaleCap) {
  HeadlessImGui gui;
  gui.begin_frame();
  // The font size is the smaller of 0.42 × height and 22 × scale. So 0.42 × 40 = 16.8 is used as
  // it is, 0.42 × 100 = 42 is capped at 22, and at scale 1.5 the cap becomes 33.
  EXPECT_FLOAT_EQ(button_font_size("Ok", {{0, 0}, {200, 40}}, 1.0f), 0.42f * 40);
  EXPECT_FLOAT_EQ(button_font_size("Ok", {{0, 0}, {200, 100}}, 1.0f), 22.0f);
  EXPECT_FLOAT_EQ(button_font_size("Ok", {{0, 0}, {300, 100}}, 1.5f), 33.0f);
  gui.end_frame();
}

TEST(PixelButton, ATooWideLabelShrinksInProportionOnce) {
  HeadlessImGui gui;
  gui.begin_frame();
  const std::string label = "Preparando la instalación del juego";
  const float nominal = 0.42f * 40;
  const float width = ImGui::GetFont()->CalcTextSizeA(nominal, FLT_MAX, 0, label.c_str()).x;
  // Inner width (after 8 frame widths of 2) is two thirds of the label's width.
  const Rect rect{{0, 0}, {16 + width * 2 / 3, 40}};
  EXPECT_NEAR(button_font_size(label, rect, 1.0f), nominal * 2 / 3, 1e-3);

  pixel_button(*ImGui::GetWindowDrawList(), rect, label, ButtonLook::Grey, true, false, 1.0f);
  const auto quads = gui.end_frame();
  const Rect drawn = bounds(glyphs_of(quads, k_white));
  // Glyph bounds don't scale exactly linearly with font size, so the drawn width is only checked
  // within a few pixels of the target.
  EXPECT_LE(drawn.width(), width * 2 / 3 + 1.0f);
  EXPECT_GE(drawn.width(), width * 2 / 3 - 6.0f);
}

struct Frame {
  std::vector<DrawnQuad> quads;
  ButtonResponse response;
  ImGuiMouseCursor cursor;
};

// Runs one frame with the pointer at `mouse` and the primary button as given.
template <typename F>
Frame frame(HeadlessImGui& gui, ImVec2 mouse, bool down, F&& draw) {
  gui.io().MousePos = mouse;
  gui.io().MouseDown[0] = down;
  gui.begin_frame();
  ButtonResponse r = draw();
  const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
  return {gui.end_frame(), r, cursor};
}

TEST(FreeButton, HoverShowsTheHandAndAClickActsOnRelease) {
  HeadlessImGui gui;
  const Rect rect{{914, 16}, {944, 46}};
  auto draw = [&] { return free_button("theme", rect, "", ButtonLook::Dark, true, 1.0f); };
  auto away = frame(gui, {10, 10}, false, draw);
  EXPECT_FALSE(away.response.hovered);
  EXPECT_EQ(away.cursor, ImGuiMouseCursor_Arrow);
  // Index 4 is the fill. This is the plain Dark fill, while the hovered frame below shows the
  // hover fill and a white outline.
  EXPECT_EQ(from_imgui(rects_of(away.quads)[4].color), (Color32{52, 52, 56}));

  auto over = frame(gui, {930, 30}, false, draw);
  EXPECT_TRUE(over.response.hovered);
  EXPECT_FALSE(over.response.clicked);
  EXPECT_EQ(over.cursor, ImGuiMouseCursor_Hand);
  EXPECT_EQ(from_imgui(rects_of(over.quads)[4].color), (Color32{76, 76, 80}));
  EXPECT_EQ(from_imgui(rects_of(over.quads)[0].color), k_white);

  // A press does not click. Only the release frame over the button reports a click, and the frame
  // after it reports nothing again.
  EXPECT_FALSE(frame(gui, {930, 30}, true, draw).response.clicked);
  EXPECT_TRUE(frame(gui, {930, 30}, false, draw).response.clicked);
  EXPECT_FALSE(frame(gui, {930, 30}, false, draw).response.clicked);
}

TEST(FreeButton, APressThatLeavesBeforeReleaseDoesNotClick) {
  HeadlessImGui gui;
  auto draw = [&] {
    return free_button("x", {{0, 0}, {50, 50}}, "X", ButtonLook::Grey, true, 1.0f);
  };
  frame(gui, {20, 20}, false, draw);
  frame(gui, {20, 20}, true, draw);
  // The press started inside but the pointer leaves while the button is held, so releasing outside
  // gives no click.
  frame(gui, {200, 200}, true, draw);
  EXPECT_FALSE(frame(gui, {200, 200}, false, draw).response.clicked);
}

TEST(LayoutButton, DisabledIsNeverHoveredLookingNorClickable) {
  HeadlessImGui gui;
  auto draw = [&] {
    return layout_button("cambiar", {120, 30}, "Cambiar", ButtonLook::Grey, false, 1.0f);
  };
  // The first frame is discarded. On the second frame the disabled button reports hovered, but it
  // keeps the arrow cursor, the disabled fill and the black outline.
  frame(gui, {60, 15}, false, draw);  // the window exists from the second frame on
  auto first = frame(gui, {60, 15}, false, draw);
  EXPECT_EQ(first.response.rect, (Rect{{0, 0}, {120, 30}}));
  EXPECT_TRUE(first.response.hovered);
  EXPECT_EQ(first.cursor, ImGuiMouseCursor_Arrow);
  EXPECT_EQ(from_imgui(rects_of(first.quads)[4].color), (Color32{44, 44, 44}));
  EXPECT_EQ(from_imgui(rects_of(first.quads)[0].color), k_black);
  frame(gui, {60, 15}, true, draw);
  EXPECT_FALSE(frame(gui, {60, 15}, false, draw).response.clicked);
}

TEST(LayoutButton, EnabledClicksAndTakesItsPlaceInTheLayout) {
  HeadlessImGui gui;
  ButtonResponse second;
  auto draw = [&] {
    ImGui::Dummy({10, 40});
    second = layout_button("jugar", {200, 36}, "Jugar", ButtonLook::Green, true, 1.0f);
    return second;
  };
  frame(gui, {100, 60}, false, draw);
  auto f = frame(gui, {100, 60}, false, draw);
  // The button sits below the 40-high dummy plus the style's item spacing, so it follows the
  // normal ImGui layout.
  EXPECT_EQ(f.response.rect.min.y, 40 + ImGui::GetStyle().ItemSpacing.y);
  EXPECT_TRUE(f.response.hovered);
  EXPECT_EQ(f.cursor, ImGuiMouseCursor_Hand);
  frame(gui, {100, 60}, true, draw);
  EXPECT_TRUE(frame(gui, {100, 60}, false, draw).response.clicked);
}

TEST(EnterPressed, OnlyOnTheFrameTheKeyGoesDown) {
  HeadlessImGui gui;
  auto pressed = [&](int key, bool down) {
    gui.io().KeysDown[key] = down;
    gui.begin_frame();
    bool result = enter_pressed();
    gui.end_frame();
    return result;
  };
  // The key counts only on the frame it changes from up to down. Holding it or releasing it gives
  // false.
  EXPECT_FALSE(pressed(257, false));
  EXPECT_TRUE(pressed(257, true));
  EXPECT_FALSE(pressed(257, true));  // held, not yet repeating
  EXPECT_FALSE(pressed(257, false));
  EXPECT_TRUE(pressed(335, true));  // keypad Enter
  EXPECT_FALSE(pressed(335, false));
  EXPECT_FALSE(pressed('A', true));
}

TEST(ShadowText, DarkThemePaintsAShadowFirstAndReservesTheRow) {
  HeadlessImGui gui;
  gui.begin_frame();
  ImGui::SetCursorPos({100, 50});
  // A negative item width stretches the row to the window's right edge. That is the width the text
  // is centred in.
  ImGui::PushItemWidth(-1);
  const float before = ImGui::GetCursorPosY();
  shadow_text(true, "Buscando actualizaciones...", k_white, 10.0f, 3.0f);
  const float after = ImGui::GetCursorPosY();
  const auto quads = gui.end_frame();
  const auto shadow = glyphs_of(quads, shadow_color(k_white));
  const auto text = glyphs_of(quads, k_white);
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(shadow.size(), text.size());
  EXPECT_LT(first_glyph(quads, shadow_color(k_white)), first_glyph(quads, k_white));
  const Rect tb = bounds(text), sb = bounds(shadow);
  // Half of 3 points, snapped to whole pixels.
  EXPECT_NEAR(sb.min.x - tb.min.x, 1.5f, 0.51f);
  EXPECT_NEAR(sb.min.y - tb.min.y, 1.5f, 0.51f);
  // Centred in the row from x = 100 to the window's right edge.
  EXPECT_NEAR(tb.center().x, (100 + 960) / 2.0f, 3.0f);
  // The fourth argument, 10, is the height reserved for the row, plus ImGui item spacing. The
  // fifth argument is the shadow distance, which is halved and snapped to pixels.
  EXPECT_EQ(after - before, 10.0f + ImGui::GetStyle().ItemSpacing.y);
}

TEST(ShadowText, LightThemePaintsOneTextAndWrapsAtTheRowWidth) {
  // The narrow 300-wide window forces the long message to wrap.
  HeadlessImGui gui({300, 200});
  gui.begin_frame();
  const float before = ImGui::GetCursorPosY();
  shadow_text(false, "No se pudo actualizar el launcher: tiempo de espera agotado",
              {63, 63, 63, 255}, 10.0f, 2.0f);
  const float after = ImGui::GetCursorPosY();
  const auto quads = gui.end_frame();
  EXPECT_TRUE(glyphs_of(quads, shadow_color({63, 63, 63, 255})).empty());
  const Rect tb = bounds(glyphs_of(quads, {63, 63, 63, 255}));
  EXPECT_LE(tb.width(), 300.0f);
  // At least 20 means two or more rows of the 10-high text.
  EXPECT_GE(after - before, 20.0f);  // at least two lines
}

TEST(ShadowText, EmptyTextPaintsNothingButKeepsItsRow) {
  HeadlessImGui gui;
  gui.begin_frame();
  const float before = ImGui::GetCursorPosY();
  shadow_text(true, "", k_white, 10.0f, 2.0f);
  // Even with empty text the cursor advances, so the layout below does not shift.
  EXPECT_GT(ImGui::GetCursorPosY(), before);
  EXPECT_TRUE(gui.end_frame().empty());
}

TEST(LeaveGap, AdvancesTheCursorByTheRoundedGapOnly) {
  HeadlessImGui gui;
  gui.begin_frame();
  ImGui::Dummy({10, 10});
  const float before = ImGui::GetCursorPosY();
  leave_gap(2.3f);
  // leave_gap uses the same 1/32 rounding as gap: 2.3 moves the cursor by 74/32.
  EXPECT_FLOAT_EQ(ImGui::GetCursorPosY() - before, 74.0f / 32.0f);
  gui.end_frame();
}

}  // namespace
}  // namespace vantori
