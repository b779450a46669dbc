// The screens' single-line text field: ImGui's own field bound to a std::string, reserved at an
// exact size, in the pixel font, white text centred vertically, with a limit in characters.
// GUI thread only, inside a frame.
#pragma once

#include <cstddef>
#include <string>

#include <imgui.h>

namespace vantori {

struct TextFieldLook {
  const char* hint = "";       // grey text shown while the field is empty
  float font_size = 14.0f;     // points, in the pixel font
  float margin = 8.0f;         // inner margin left and right, points
  std::size_t max_chars = 16;  // typing or pasting more is cut off
};

struct TextFieldResponse {
  bool hovered = false;
  bool lost_focus = false;  // editing ended in this frame (Enter, a click elsewhere, ...)
};

// `id` is the field's identity within the window; `size` the exact size it takes.
TextFieldResponse text_field(const char* id, std::string& text, ImVec2 size,
                             const TextFieldLook& look);

// round(8·s) as a whole number limited to -128..127: the fields' inner margin.
[[nodiscard]] float field_margin(float ui_scale);

// Removes code points just before `cursor` until `text` holds at most `max_chars`; gives the
// number of bytes removed. An over-long edit thus loses what was just typed or pasted.
std::size_t cut_to_char_limit(std::string& text, std::size_t cursor, std::size_t max_chars);

}  // namespace vantori
