#include "ui/visuals.hpp"

#include <string>

#include "platform/fonts/fallback_glyphs.hpp"
#include "ui/color.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {

namespace {

ImVec4 rgb(int r, int g, int b) {
  return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

}  // namespace

void apply_visuals(ImGuiStyle& style) {
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  ImVec4* c = style.Colors;

  // Panels and hover texts keep the dark defaults.
  c[ImGuiCol_WindowBg] = rgb(27, 27, 27);
  c[ImGuiCol_PopupBg] = rgb(27, 27, 27);
  c[ImGuiCol_Text] = rgb(180, 180, 180);
  c[ImGuiCol_TextDisabled] = rgb(140, 140, 140);
  // The central area is one borderless square window; tooltips get their own rounding.
  style.WindowRounding = 0.0f;
  style.WindowBorderSize = 0.0f;
  style.PopupRounding = 6.0f;
  style.PopupBorderSize = 1.0f;  // tooltips take this border too

  // Text fields: black, square, 2 points of (160, 160, 160) in every state.
  c[ImGuiCol_FrameBg] = rgb(0, 0, 0);
  c[ImGuiCol_FrameBgHovered] = rgb(0, 0, 0);
  c[ImGuiCol_FrameBgActive] = rgb(0, 0, 0);
  c[ImGuiCol_Border] = rgb(160, 160, 160);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  style.FrameBorderSize = 2.0f;
  style.FrameRounding = 0.0f;
  style.GrabRounding = 0.0f;

  c[ImGuiCol_Button] = rgb(60, 60, 60);
  c[ImGuiCol_ButtonHovered] = rgb(70, 70, 70);
  c[ImGuiCol_ButtonActive] = rgb(55, 55, 55);

  c[ImGuiCol_TextSelectedBg] = rgb(0, 0, 160);
  c[ImGuiCol_NavHighlight] = rgb(255, 255, 255);

  // The painter blends premultiplied colours; ImGui's translucent defaults are straight.
  for (ImVec4& colour : style.Colors) {
    if (colour.w >= 1.0f) continue;
    const Color32 straight = from_imgui(ImGui::ColorConvertFloat4ToU32(colour));
    colour = ImGui::ColorConvertU32ToFloat4(to_imgui(premultiply(straight)));
  }
}

ImVec2 hover_text_padding() {
  return ImGuiStyle().WindowPadding;
}

void hover_text(const char* text) {
  ImFont& font = *ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  std::string scratch;
  const std::string_view shown = atlas_text(&font, text, scratch);
  // The margin is kept around the glyphs, not around the laid-out line: a line's box holds
  // the last letter's spacing and room for descenders, which would make the right and lower
  // margins larger than the others.
  Rect ink = text_ink(font, size, shown);
  if (ink.min.x > ink.max.x) ink = {{0, 0}, {0, size}};  // nothing shows: an empty line
  const ImVec2 margin = hover_text_padding();
  // The tooltip's border is the thin dark one, not the text fields' grey.
  ImGui::PushStyleColor(ImGuiCol_Border, rgb(60, 60, 60));
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(140, 140, 140));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  // A tooltip takes the padding in force where it is begun: none, as the margin is ours.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginTooltip();
  ImGui::Dummy({ink.width() + 2 * margin.x, ink.height() + 2 * margin.y});
  const ImVec2 at = ImGui::GetItemRectMin();
  ImGui::GetWindowDrawList()->AddText(
      &font, size, {at.x + margin.x - ink.min.x, at.y + margin.y - ink.min.y},
      ImGui::GetColorU32(ImGuiCol_Text), shown.data(), shown.data() + shown.size());
  ImGui::EndTooltip();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
}

}  // namespace vantori
