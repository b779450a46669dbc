// Dear ImGui without a display or GL, for widget tests: one context per object, frames driven by
// hand, and the quads of the test window's draw list read back. One thread.
#pragma once

#include <vector>

#include <imgui.h>

namespace vantori::test {

// One quad of a draw list, as ImGui writes rectangles, glyphs and images: four vertices.
struct DrawnQuad {
  ImVec2 min, max;
  ImVec2 uv_min, uv_max;
  ImU32 color = 0;
  ImTextureID texture = nullptr;
};

class HeadlessImGui {
 public:
  // The font atlas texture id, so tests can tell glyphs from other quads.
  static inline const ImTextureID k_font_texture = reinterpret_cast<ImTextureID>(1);

  explicit HeadlessImGui(ImVec2 display = {960, 600});
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  [[nodiscard]] ImGuiIO& io() { return ImGui::GetIO(); }
  // Starts a frame (1/60 s later) and a borderless window covering the display, without
  // background or padding. Set io().MousePos / MouseDown / KeysDown before.
  void begin_frame();
  // Ends the window and the frame; gives the window's quads in painting order.
  std::vector<DrawnQuad> end_frame();

 private:
  ImGuiContext* context_ = nullptr;
  ImDrawList* list_ = nullptr;
};

// Replaces the current context's atlas with the pixel font at every size the window bakes (at
// one pixel per point), its texture HeadlessImGui::k_font_texture.
void bake_pixel_fonts();

// A current ImGui context that draws from `atlas`, the way the window sets it up: 960 x 600,
// 1/60 s a frame, no files, the atlas's texture HeadlessImGui::k_font_texture, the pixel font of
// 16 points as the default font. The atlas must outlive it; end it with ImGui::DestroyContext.
ImGuiContext* context_with_atlas(ImFontAtlas& atlas);

}  // namespace vantori::test
