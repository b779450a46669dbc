// Every button look and the frame shapes painted in a real window, checked pixel by pixel in a
// screenshot: outline, light edge, dark edge, fill and the hovered fill.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

#include "support/window_harness.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Reorders a Color32 into the r, g, b, a byte array that test::pixel_at gives back, so expected
// and read colours compare with == in expect_probes.
Pixel rgba(Color32 c) {
  return {c.r, c.g, c.b, c.a};
}

struct ButtonCase {
  const char* id;
  Rect rect;
  ButtonLook look;
  bool enabled;
  bool hovered;  // the pointer is put over it
};

// A 960 x 600 window: scale 1, frame width 2.
constexpr float k_fw = 2.0f;
// Six 120 x 40 buttons drawn in every frame. The test picks k_buttons[4 + phase] as the pointer's
// target and checks indices 0 to 5, so the two hovered cases must stay at indices 4 and 5, in this
// order.
const ButtonCase k_buttons[] = {
    {"grey", {{20, 20}, {140, 60}}, ButtonLook::Grey, true, false},
    {"green", {{160, 20}, {280, 60}}, ButtonLook::Green, true, false},
    {"dark", {{300, 20}, {420, 60}}, ButtonLook::Dark, true, false},
    {"disabled", {{440, 20}, {560, 60}}, ButtonLook::Grey, false, false},
    {"hovered green", {{160, 100}, {280, 140}}, ButtonLook::Green, true, true},
    {"hovered dark", {{300, 100}, {420, 140}}, ButtonLook::Dark, true, true},
};

// Puts the pointer on the button's centre, e.g. (220, 120) for "hovered green", well inside its
// fill.
void move_pointer_to(const ButtonCase& b) {
  const ImVec2 c = b.rect.center();
  test::move_pointer(c.x, c.y);
}

// The free frame lies to the right of every button, so its probes read only its own strips.
const Rect k_frame{{600, 20}, {760, 120}};
constexpr Color32 k_frame_fill{10, 80, 160, 255};
constexpr Color32 k_frame_light{200, 220, 250, 255};
constexpr Color32 k_frame_dark{5, 30, 70, 255};
// The four frame colours differ from each other and from the grey clear colour, so a probe that
// lands on the wrong strip fails.
constexpr Color32 k_frame_outline{250, 0, 200, 255};
// Twice the buttons' k_fw, so probes at w + 1 = 5 points in fall on the light and dark strips and
// not on the outline.
constexpr float k_frame_width = 4.0f;

// Draws into one window at (0, 0) that covers the whole frame, with no padding, border, decoration
// or background, so the rects above land at those screen points and the clear colour shows around
// the widgets.
void draw_widgets(const FrameContext& frame) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(frame.width, frame.height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("widgets", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  const float s = ui_scale(frame.width, frame.height);
  // The click results are dropped because only the pixels are checked; each id is distinct so
  // every button keeps its own hover state.
  for (const auto& b : k_buttons) {
    (void)free_button(b.id, b.rect, "", b.look, b.enabled, s);
  }
  (void)free_button("label", {{20, 100}, {140, 140}}, "Jugar", ButtonLook::Green, true, s);
  // pixel_frame_shapes gives the frame as a list of filled rects, which paint puts on this
  // window's draw list.
  paint(*ImGui::GetWindowDrawList(),
        std::span<const FilledRect>(pixel_frame_shapes(
            k_frame, k_frame_fill, k_frame_light, k_frame_dark, k_frame_outline, k_frame_width)));
  ImGui::End();
  // Pops the two style vars pushed above; the count must match the pushes.
  ImGui::PopStyleVar(2);
}

struct Probe {
  const char* what;
  float x;
  float y;
  Pixel colour;
};

// Eight probes per button: the outline is white when hovered and black otherwise, and the fill
// goes through hover_fill. For "grey", (20, 20)-(140, 60): outline left at (21, 32), light top
// edge at (50, 23), dark right edge at (137, 32), fill at (80, 40).
std::vector<Probe> probes_for(const ButtonCase& b, bool hovered) {
  const ButtonColors colours = button_colors(b.look, b.enabled);
  const Color32 fill = hovered ? hover_fill(colours.fill) : colours.fill;
  const Color32 outline = hovered ? k_white : k_black;
  const float x0 = b.rect.min.x, y0 = b.rect.min.y, x1 = b.rect.max.x, y1 = b.rect.max.y;
  return {
      {"outline left", x0 + 1, y0 + 12, rgba(outline)},
      {"outline top", x0 + 30, y0 + 1, rgba(outline)},
      {"outline bottom", x0 + 30, y1 - 1, rgba(outline)},
      {"light top edge", x0 + 30, y0 + k_fw + 1, rgba(colours.light)},
      {"light left edge", x0 + k_fw + 1, y0 + 12, rgba(colours.light)},
      {"dark bottom edge", x0 + 30, y1 - k_fw - 1, rgba(colours.dark)},
      {"dark right edge", x1 - k_fw - 1, y0 + 12, rgba(colours.dark)},
      {"fill", (x0 + x1) / 2, (y0 + y1) / 2, rgba(fill)},
  };
}

// EXPECT_EQ lets every probe report, not only the first; float points are cut down to pixel
// indices.
void expect_probes(const RgbaImage& shot, const char* name, const std::vector<Probe>& probes) {
  for (const auto& p : probes) {
    const Pixel got =
        test::pixel_at(shot, static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
    EXPECT_EQ(got, p.colour) << name << ": " << p.what << " at (" << p.x << ", " << p.y << ") is "
                             << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
  }
}

TEST(PixelWidgetsOnScreen, EveryLookAndTheHoveredFillAtFixedPoints) {
  VANTORI_REQUIRE_DISPLAY();
  test::TestWindow window;
  window.width = 960;
  window.height = 600;
  window.clear = {0.5f, 0.5f, 0.5f, 1.0f};
  // One screenshot per phase, each with a different button under the pointer.
  std::optional<RgbaImage> shots[2];
  int phase = 0;  // 0: pointer over the green one, 1: over the dark one
  // Frames since the pointer moved; the screenshot is asked for on the sixth, once the hover look
  // has had time to show.
  int settle = 0;
  // A frame that carries a screenshot stores it for the current phase and starts the next; after
  // the second one the window closes.
  const auto ran = test::run_test_window(window, [&](FrameContext& frame, int) {
    if (frame.screenshot) {
      shots[phase] = std::move(frame.screenshot);
      if (++phase == 2) return test::Script::Close;
      settle = 0;
    }
    const ButtonCase& target = k_buttons[4 + phase];
    // The pointer moves only on a phase's first frame.
    if (settle == 0) move_pointer_to(target);
    draw_widgets(frame);
    if (++settle == 6) frame.commands.screenshot();
    // Keeps frames coming with no input, so settle keeps counting.
    frame.gui.request_repaint();
    return test::Script::Continue;
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_TRUE(shots[0] && shots[1]);
  // 960 wide means one screenshot pixel per window point, the scale the probe points assume.
  EXPECT_EQ(shots[0]->width, 960u);

  for (int phase_shot = 0; phase_shot < 2; ++phase_shot) {
    const RgbaImage& shot = *shots[phase_shot];
    for (int i = 0; i < 6; ++i) {
      const ButtonCase& b = k_buttons[i];
      // Only the button under the pointer in that shot is expected hovered: shot 0 hovers index 4
      // and shows index 5 plain, shot 1 the reverse.
      const bool hovered = (i == 4 && phase_shot == 0) || (i == 5 && phase_shot == 1);
      expect_probes(shot, b.id, probes_for(b, hovered));
    }
    // The free frame: outline strips, light top/left, dark bottom/right, fill; the two corners
    // where light and dark cross are dark.
    const float x0 = k_frame.min.x, y0 = k_frame.min.y, x1 = k_frame.max.x, y1 = k_frame.max.y;
    // With w = 4 the corner probes are (755, 25) and (605, 115), and the fill probe is (680, 70).
    const float w = k_frame_width;
    expect_probes(shot, "frame",
                  {{"outline", x0 + 1, y0 + 40, rgba(k_frame_outline)},
                   {"outline right", x1 - 1, y0 + 40, rgba(k_frame_outline)},
                   {"light", x0 + 50, y0 + w + 1, rgba(k_frame_light)},
                   {"light left", x0 + w + 1, y0 + 40, rgba(k_frame_light)},
                   {"dark", x0 + 50, y1 - w - 1, rgba(k_frame_dark)},
                   {"dark right", x1 - w - 1, y0 + 40, rgba(k_frame_dark)},
                   {"dark corner top right", x1 - w - 1, y0 + w + 1, rgba(k_frame_dark)},
                   {"dark corner bottom left", x0 + w + 1, y1 - w - 1, rgba(k_frame_dark)},
                   {"fill", x0 + 80, y0 + 50, rgba(k_frame_fill)}});
  }

  // The labelled button shows its text: white and shadow pixels in the middle of the fill.
  const RgbaImage& shot = *shots[0];
  // Counts pure white pixels in x 30..129, y 105..134, inside the labelled button at (20,
  // 100)-(140, 140); more than 20 means its text was painted. Only shot 0 is searched.
  int white = 0;
  for (std::uint32_t y = 105; y < 135; ++y) {
    for (std::uint32_t x = 30; x < 130; ++x) {
      if (test::pixel_at(shot, x, y) == Pixel{255, 255, 255, 255}) ++white;
    }
  }
  EXPECT_GT(white, 20) << "label pixels";
}

}  // namespace
}  // namespace vantori
