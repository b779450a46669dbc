#include "platform/window/pointer.hpp"

#include <imgui.h>

#include <string>

#include "platform/fonts/fallback_glyphs.hpp"

namespace vantori {

void show_pointing_hand() {
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// ImGui has no grab shape; the window shows its own closed-hand cursor for ResizeAll, which
// nothing else on our screens asks for.
void show_grab() {
  ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
}

void show_hover_text(std::string_view text) {
  ImGui::BeginTooltip();
  std::string scratch;
  const std::string_view shown = atlas_text(ImGui::GetFont(), text, scratch);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  ImGui::EndTooltip();
}

}  // namespace vantori
