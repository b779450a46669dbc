/*
 * Runs Dear ImGui frames with no renderer. The constructor makes and sets up a context,
 * begin_frame opens a window covering the display, and end_frame renders and scans that window's
 * draw list for quads. The free functions set up fonts for the current context under the texture
 * id k_font_texture, so glyph quads carry that id.
 */
#include "support/headless_imgui.hpp"

#include "platform/fonts/pixel_fonts.hpp"

namespace vantori::test {

HeadlessImGui::HeadlessImGui(ImVec2 display) {
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = display;
  io.DeltaTime = 1.0f / 60.0f;
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // With this map a test presses Enter by setting io().KeysDown[257].
  io.KeyMap[ImGuiKey_Enter] = 257;  // GLFW's key numbers, as the window uses them
  io.KeyMap[ImGuiKey_KeyPadEnter] = 335;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Building the atlas is needed before NewFrame, which asserts that the fonts are built; the
  // pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(k_font_texture);
}

HeadlessImGui::~HeadlessImGui() {
  ImGui::DestroyContext(context_);
}

void HeadlessImGui::begin_frame() {
  // Made current on every frame, so several objects can take turns.
  ImGui::SetCurrentContext(context_);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("test", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // The padding takes effect at Begin, so it can be popped right after.
  ImGui::PopStyleVar();
  // Kept for end_frame; it belongs to the window and is reused by the next frame.
  list_ = ImGui::GetWindowDrawList();
}

std::vector<DrawnQuad> HeadlessImGui::end_frame() {
  ImGui::End();
  ImGui::Render();
  std::vector<DrawnQuad> quads;
  for (const ImDrawCmd& cmd : list_->CmdBuffer) {
    // Callback commands carry no vertices.
    if (cmd.UserCallback != nullptr) continue;
    // Rectangles and glyphs come as two triangles (i, i+1, i+2, i, i+2, i+3); anything else (a
    // text field's lines, rounded frames) is passed over a triangle at a time.
    const auto index = [&](unsigned k) { return list_->IdxBuffer[int(cmd.IdxOffset + k)]; };
    for (unsigned q = 0; q + 6 <= cmd.ElemCount;) {
      const unsigned i = index(q);
      // A run counts as a quad only if it follows the rectangle index pattern and its fourth
      // vertex exists; otherwise one triangle is skipped.
      if (index(q + 1) != i + 1 || index(q + 2) != i + 2 || index(q + 3) != i ||
          index(q + 4) != i + 2 || index(q + 5) != i + 3 ||
          int(i + cmd.VtxOffset + 3) >= list_->VtxBuffer.Size) {
        q += 3;
        continue;
      }
      // Vertex 0 is the top left and vertex 2 the bottom right: indices 8,9,10,8,10,11 with
      // VtxOffset 0 give a quad from vertices 8 and 10, coloured by vertex 8 alone.
      const ImDrawVert& a = list_->VtxBuffer[int(i + cmd.VtxOffset)];
      const ImDrawVert& c = list_->VtxBuffer[int(i + cmd.VtxOffset + 2)];
      quads.push_back({a.pos, c.pos, a.uv, c.uv, a.col, cmd.TextureId});
      q += 6;
    }
  }
  return quads;
}

void bake_pixel_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  // Clear drops the default font as well, so the atlas is rebuilt below.
  io.Fonts->Clear();
  add_pixel_fonts(*io.Fonts, 1.0f);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(HeadlessImGui::k_font_texture);
}

ImGuiContext* context_with_atlas(ImFontAtlas& atlas) {
  // The context uses the caller's atlas and does not own it.
  ImGuiContext* context = ImGui::CreateContext(&atlas);
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(960, 600);
  io.DeltaTime = 1.0f / 60.0f;
  io.Fonts->SetTexID(HeadlessImGui::k_font_texture);
  io.FontDefault = pixel_font(16.0f).font;
  return context;
}

}  // namespace vantori::test
