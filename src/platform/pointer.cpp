#include "platform/pointer.hpp"

#include <imgui.h>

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
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

}  // namespace vantori
