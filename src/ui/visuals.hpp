// The look of ImGui's own widgets (single-line text fields and hover texts), the same in both
// themes. GUI thread only.
#pragma once

#include <imgui.h>

namespace vantori {

// Resets `style` to the dark look, then applies the launcher's changes: black text fields with a
// square 2-point grey border, a dark blue selection, square corners. Called once per frame
// before anything is drawn.
void apply_visuals(ImGuiStyle& style);

// The launcher's hover text: a plain label in a tooltip with a thin dark border, with
// hover_text_padding between its frame and the box around its glyphs on every side.
void hover_text(const char* text);

// The toolkit's own margin inside a pop-up.
[[nodiscard]] ImVec2 hover_text_padding();

}  // namespace vantori
