// A play panel drawn headless: the panel's fields in plain storage, HOME in a temporary folder,
// one frame at a time with the pointer and keys as given, and the buttons read back from the
// draw list. One thread.
#pragma once

#include <imgui.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"
#include "support/headless_imgui.hpp"
#include "ui/color.hpp"
#include "ui/palette.hpp"
#include "ui/panel_fields.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori::test {

// One pixel button as painted: its rectangle and the fill it was painted with.
struct PaintedButton {
  Rect rect;
  Color32 fill;
};

inline constexpr Color32 k_grey{111, 111, 111}, k_grey_hovered{128, 128, 128},
    k_disabled{44, 44, 44}, k_green{60, 133, 39}, k_dark{52, 52, 56};

struct PanelFrame {
  std::vector<DrawnQuad> quads;
  ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;

  // Buttons in painting order, found by their interior fills.
  [[nodiscard]] std::vector<PaintedButton> buttons(float fw) const;
  // The button whose rectangle holds the point.
  [[nodiscard]] std::optional<PaintedButton> button_at(float fw, ImVec2 p) const;
  // Glyphs painted in `colour` inside `rect`.
  [[nodiscard]] int glyphs_in(Rect rect, Color32 colour) const;
  [[nodiscard]] int glyphs(Color32 colour) const;
  // Filled black rectangles of exactly `size`: the text fields' backgrounds.
  [[nodiscard]] std::vector<Rect> fields(ImVec2 size) const;
};

class PanelHarness {
 public:
  explicit PanelHarness(float s = 1.0f, bool dark = true);
  ~PanelHarness();
  PanelHarness(const PanelHarness&) = delete;
  PanelHarness& operator=(const PanelHarness&) = delete;

  [[nodiscard]] PanelFields fields() {
    return {settings,           shared,           gui,
            offline_name_input, event_code_input, skin_yaw,
            options_open,       event_popup_open, composed_texts};
  }
  [[nodiscard]] float width() const { return 230.0f * s; }
  [[nodiscard]] float fw() const { return frame_width(s); }

  // One frame of the panel with the pointer at `mouse`; `typed` arrives as typed characters.
  PanelFrame frame(ImVec2 mouse = {-100, -100}, bool down = false, const std::string& typed = "",
                   bool enter = false);
  // Press and release the primary button at `p` (two frames after one to hover); gives the
  // last frame.
  PanelFrame click(ImVec2 p);

  float s;
  Palette palette;
  TempDir home;
  Settings settings;
  SharedHandle shared = std::make_shared<SharedState>();
  GuiHandle gui = std::make_shared<HeadlessGui>();
  std::string offline_name_input, event_code_input;
  float skin_yaw = 0.45f;
  bool options_open = false, event_popup_open = false;
  ComposedTexts composed_texts;
  bool busy = false;
  std::optional<DeviceCodePrompt> prompt;
  std::optional<std::string> event_name;

 private:
  std::optional<std::string> old_home_;
  HeadlessImGui imgui_;
};

}  // namespace vantori::test
