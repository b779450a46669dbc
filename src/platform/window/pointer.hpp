// Pointer shapes and hover texts for the screens. GUI thread only, inside a frame.
#pragma once

#include <string_view>

namespace vantori {

// The pointing hand, shown while a button is hovered.
void show_pointing_hand();

// The closed hand, shown while something is being dragged (the skin view).
void show_grab();

// A hover text beside the pointer for this frame (an ImGui tooltip).
void show_hover_text(std::string_view text);

}  // namespace vantori
