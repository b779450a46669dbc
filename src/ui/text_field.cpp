#include "ui/text_field.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fonts/fallback_glyphs.hpp"
#include "platform/fonts/pixel_fonts.hpp"
#include "ui/color.hpp"

namespace vantori {

namespace {

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int limit_callback(ImGuiInputTextCallbackData* data) {
  const auto max_chars = *static_cast<const std::size_t*>(data->UserData);
  std::string text(data->Buf, std::size_t(data->BufTextLen));
  const auto cursor = std::size_t(data->CursorPos);
  const std::size_t removed = cut_to_char_limit(text, cursor, max_chars);
  if (removed > 0) data->DeleteChars(int(cursor - removed), int(removed));
  return 0;
}

}  // namespace

float field_margin(float s) {
  return std::clamp(std::round(8.0f * s), -128.0f, 127.0f);
}

std::size_t cut_to_char_limit(std::string& text, std::size_t cursor, std::size_t max_chars) {
  auto count = std::size_t(ImTextCountCharsFromUtf8(text.data(), text.data() + text.size()));
  std::size_t start = std::min(cursor, text.size());
  const std::size_t end = start;
  while (count > max_chars && start > 0) {
    do {
      --start;
    } while (start > 0 && continuation(text[start]));
    --count;
  }
  text.erase(start, end - start);
  return end - start;
}

TextFieldResponse text_field(const char* id, std::string& text, ImVec2 size,
                             const TextFieldLook& look) {
  const SizedFont font = pixel_font(look.font_size);
  ImGui::PushFont(font.font);
  // The atlas holds the font at framebuffer pixels; scale it back to points.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float window_scale = window->FontWindowScale;
  const float base = ImGui::GetFontSize() / window_scale;
  ImGui::SetWindowFontScale(base > 0.0f ? font.size / base : 1.0f);
  const float font_points = ImGui::GetFontSize();

  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(k_white));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(look.margin, std::max(0.0f, (size.y - font_points) / 2)));

  // Every character takes at most 4 bytes, so the byte room never cuts before the limit does.
  std::vector<char> buffer(look.max_chars * 4 + 1, '\0');
  std::copy_n(text.begin(), std::min(text.size(), buffer.size() - 1), buffer.begin());
  std::size_t max_chars = look.max_chars;
  // The size goes in directly: the item width would be floored to whole points.
  if (ImGui::InputTextEx(id, look.hint, buffer.data(), int(buffer.size()), size,
                         ImGuiInputTextFlags_CallbackEdit, limit_callback, &max_chars))
    text = buffer.data();
  const TextFieldResponse response{ImGui::IsItemHovered(), ImGui::IsItemDeactivated()};
  // The field draws its text itself: characters the font lacks are only reported.
  std::string scratch;
  (void)atlas_text(font.font, buffer.data(), scratch);

  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(window_scale);
  ImGui::PopFont();
  return response;
}

}  // namespace vantori
