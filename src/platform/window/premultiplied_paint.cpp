#include "platform/window/premultiplied_paint.hpp"

#include "platform/window/gl.hpp"

namespace vantori {

namespace {

// Runs inside the backend's command loop, after its own render-state setup.
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) {
  // Same factors for colour and alpha, so the GL 1.1 call does it.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

ImDrawCmd blend_command(const ImDrawCmd& next) {
  ImDrawCmd cmd = next;  // keeps clip rectangle and offsets, though a callback draws nothing
  cmd.ElemCount = 0;
  cmd.UserCallback = &blend_premultiplied;
  cmd.UserCallbackData = nullptr;
  return cmd;
}

}  // namespace

void premultiply_pixels(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;  // opaque pictures, the common case, stay as they are
    for (std::size_t k = 0; k < 3; ++k) {
      // c * a / 255 rounded to nearest, exactly, without a division.
      const unsigned t = rgba[i + k] * a + 128u;
      rgba[i + k] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
  }
}

void prepare_premultiplied(ImDrawData& draw_data) {
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    ImDrawList& list = *draw_data.CmdLists[n];
    for (ImDrawVert& v : list.VtxBuffer) {
      if ((v.col & IM_COL32_A_MASK) == 0) v.col = 0;
    }
    if (list.CmdBuffer.empty()) continue;
    ImVector<ImDrawCmd> commands;
    commands.reserve(list.CmdBuffer.Size + 1);
    commands.push_back(blend_command(list.CmdBuffer[0]));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      commands.push_back(cmd);
      if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
        commands.push_back(blend_command(cmd));
      }
    }
    list.CmdBuffer.swap(commands);
  }
}

}  // namespace vantori
