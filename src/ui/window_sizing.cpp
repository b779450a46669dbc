#include "ui/window_sizing.hpp"

#include <imgui_internal.h>

namespace vantori {

namespace {

// The contents' extent as ImGui measures it when the next frame begins (what sizes a
// self-sizing window then).
ImVec2 measured_contents(const ImGuiWindow& w) {
  return {IM_FLOOR(ImMax(w.DC.CursorMaxPos.x, w.DC.IdealMaxPos.x) - w.DC.CursorStartPos.x),
          IM_FLOOR(ImMax(w.DC.CursorMaxPos.y, w.DC.IdealMaxPos.y) - w.DC.CursorStartPos.y)};
}

}  // namespace

bool window_sizes_settling() {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active) continue;  // not drawn in this frame
    if (w->Appearing || w->Hidden || w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0) return true;
    if ((w->Flags & ImGuiWindowFlags_AlwaysAutoResize) == 0) continue;
    const ImVec2 now = measured_contents(*w);
    const ImVec2 sized = w->ContentSizeIdeal;
    const bool x_set = w->ContentSizeExplicit.x != 0.0F;
    const bool y_set = w->ContentSizeExplicit.y != 0.0F;
    if ((!x_set && now.x != sized.x) || (!y_set && now.y != sized.y)) return true;
  }
  return false;
}

}  // namespace vantori
