/*
 * Reads the play panel's output back from the headless draw list: PanelFrame finds button fills,
 * glyphs and text-field backgrounds among the drawn quads. PanelHarness points HOME at a temporary
 * folder for its lifetime and draws one panel frame per call with the given pointer and keys.
 * click builds a press and release out of several frames.
 */
#include "panel_harness.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/eventually.hpp"
#include "ui/play_panel.hpp"
#include "ui/visuals.hpp"

namespace vantori::test {

namespace {

// A quad whose UV corners coincide samples one texel, so it paints a solid fill rather than a
// glyph.
bool is_fill(const DrawnQuad& q) {
  return q.uv_min.x == q.uv_max.x && q.uv_min.y == q.uv_max.y;
}

bool inside(Rect r, ImVec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

}  // namespace

// Interiors are recognised by their fill colour alone. Each one is grown by fw on every side so
// that the returned rectangle includes the button's frame.
std::vector<PaintedButton> PanelFrame::buttons(float fw) const {
  const Color32 fills[] = {k_grey,        k_grey_hovered, k_disabled,  k_green,
                           {83, 148, 65}, k_dark,         {76, 76, 80}};
  std::vector<PaintedButton> out;
  for (const auto& q : quads) {
    if (!is_fill(q)) continue;
    const Color32 c = from_imgui(q.color);
    if (std::find(std::begin(fills), std::end(fills), c) == std::end(fills)) continue;
    out.push_back({{{q.min.x - fw, q.min.y - fw}, {q.max.x + fw, q.max.y + fw}}, c});
  }
  return out;
}

// Gives the first match in painting order.
std::optional<PaintedButton> PanelFrame::button_at(float fw, ImVec2 p) const {
  for (const auto& b : buttons(fw))
    if (inside(b.rect, p)) return b;
  return std::nullopt;
}

// A glyph counts only when both of its corners lie inside rect.
int PanelFrame::glyphs_in(Rect rect, Color32 colour) const {
  int n = 0;
  for (const auto& q : quads)
    if (q.texture == HeadlessImGui::k_font_texture && !is_fill(q) &&
        from_imgui(q.color) == colour && inside(rect, q.min) && inside(rect, q.max))
      ++n;
  return n;
}

int PanelFrame::glyphs(Color32 colour) const {
  return glyphs_in({{-1e6f, -1e6f}, {1e6f, 1e6f}}, colour);
}

std::vector<Rect> PanelFrame::fields(ImVec2 size) const {
  std::vector<Rect> out;
  for (const auto& q : quads)
    if (is_fill(q) && from_imgui(q.color) == k_black && q.max.x - q.min.x == size.x &&
        q.max.y - q.min.y == size.y)
      out.push_back({q.min, q.max});
  return out;
}

// The display is the panel's width, 230·s, by 1000. The previous HOME is saved so that the
// destructor can restore or unset it.
PanelHarness::PanelHarness(float scale, bool dark)
    : s(scale), palette(make_palette(dark)), imgui_({230.0f * scale, 1000.0f}) {
  if (const char* h = std::getenv("HOME")) old_home_ = h;
  ::setenv("HOME", home.path().c_str(), 1);
}

PanelHarness::~PanelHarness() {
  // Workers the panel started hold handles of their own; none may outlive the test.
  (void)eventually([&] { return shared.use_count() <= 1 && gui.use_count() <= 1; },
                   std::chrono::seconds(20), std::chrono::milliseconds(5));
  if (old_home_)
    ::setenv("HOME", old_home_->c_str(), 1);
  else
    ::unsetenv("HOME");
}

// Pointer, button and key are set before begin_frame so that this frame sees them. Key 257 is
// cleared after end_frame, so it is down for one frame only.
PanelFrame PanelHarness::frame(ImVec2 mouse, bool down, const std::string& typed, bool enter) {
  ImGuiIO& io = imgui_.io();
  io.MousePos = mouse;
  io.MouseDown[0] = down;
  io.KeysDown[257] = enter;
  if (!typed.empty()) io.AddInputCharactersUTF8(typed.c_str());
  apply_visuals(ImGui::GetStyle());
  imgui_.begin_frame();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f * s, 2.0f * s));
  draw_play_panel(fields(), palette, busy, prompt, event_name, s, width());
  ImGui::PopStyleVar();
  PanelFrame f;
  f.cursor = ImGui::GetMouseCursor();
  f.quads = imgui_.end_frame();
  io.KeysDown[257] = false;
  return f;
}

// Two frames with the button up let the panel register the hover. One frame presses, and the
// release frame is returned.
PanelFrame PanelHarness::click(ImVec2 p) {
  frame(p, false);
  frame(p, false);
  frame(p, true);
  return frame(p, false);
}

}  // namespace vantori::test
