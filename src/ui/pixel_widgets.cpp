#include "ui/pixel_widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/fallback_glyphs.hpp"
#include "platform/pixel_fonts.hpp"
#include "ui/visuals.hpp"

namespace vantori {

namespace {

// Pixel text must sit on whole framebuffer pixels to stay crisp.
ImVec2 snap_to_pixel(ImVec2 p) {
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  const float ppp = scale > 0.0f ? scale : 1.0f;
  return {std::round(p.x * ppp) / ppp, std::round(p.y * ppp) / ppp};
}

// The parts every button shares once its rectangle is reserved.
ButtonResponse finish_button(Rect rect, bool hovered, bool pressed, std::string_view label,
                             ButtonLook look, bool enabled, float s, const char* hover) {
  pixel_button(*ImGui::GetWindowDrawList(), rect, label, look, enabled, hovered && enabled, s);
  if (hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (hovered && hover != nullptr) hover_text(hover);
  return {rect, hovered, pressed && enabled};
}

}  // namespace

ImVec2 text_size(const SizedFont& f, std::string_view text, float wrap_width) {
  std::string scratch;
  const std::string_view shown = atlas_text(f.font, text, scratch);
  return f.font->CalcTextSizeA(f.size, FLT_MAX, wrap_width, shown.data(),
                               shown.data() + shown.size());
}

void paint_text(ImDrawList& painter, const SizedFont& f, ImVec2 pos, Color32 colour,
                std::string_view text, float wrap_width) {
  std::string scratch;
  const std::string_view shown = atlas_text(f.font, text, scratch);
  painter.AddText(f.font, f.size, snap_to_pixel(pos), to_imgui(colour), shown.data(),
                  shown.data() + shown.size(), wrap_width);
}

void paint(ImDrawList& painter, const Shape& shape) {
  if (const auto* r = std::get_if<FilledRect>(&shape)) {
    painter.AddRectFilled(r->rect.min, r->rect.max, to_imgui(r->color));
  } else if (const auto* q = std::get_if<TexturedQuad>(&shape); q && q->texture != nullptr) {
    painter.AddImage(q->texture, q->rect.min, q->rect.max, q->uv.min, q->uv.max, to_imgui(q->tint));
  }
}

void paint(ImDrawList& painter, std::span<const Shape> shapes) {
  for (const Shape& shape : shapes) paint(painter, shape);
}

void paint(ImDrawList& painter, std::span<const FilledRect> rects) {
  for (const FilledRect& r : rects)
    painter.AddRectFilled(r.rect.min, r.rect.max, to_imgui(r.color));
}

float ui_scale(float width, float height) {
  return std::min(1.6f, std::max(0.8f, std::min(width / 960.0f, height / 600.0f)));
}

float frame_width(float s) {
  return std::max(2.0f, std::round(2.0f * s));
}

Color32 shadow_color(Color32 c) {
  return {std::uint8_t(c.r / 4), std::uint8_t(c.g / 4), std::uint8_t(c.b / 4), 255};
}

float gap(float n) {
  return std::round(32.0f * n) / 32.0f;
}

void leave_gap(float n) {
  // The layout already put its item spacing after the previous item; add only the gap. Moving
  // the cursor directly keeps the fraction, which item placement would floor away.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + gap(n));
}

ButtonColors button_colors(ButtonLook look, bool enabled) {
  if (!enabled) return {{44, 44, 44, 255}, {60, 60, 60, 255}, {30, 30, 30, 255}};
  switch (look) {
    case ButtonLook::Green:
      return {{60, 133, 39, 255}, {98, 178, 66, 255}, {38, 90, 24, 255}};
    case ButtonLook::Dark:
      return {{52, 52, 56, 255}, {80, 80, 86, 255}, {30, 30, 32, 255}};
    case ButtonLook::Grey:
      break;
  }
  return {{111, 111, 111, 255}, {170, 170, 170, 255}, {72, 72, 72, 255}};
}

Color32 hover_fill(Color32 fill) {
  auto lighten = [](std::uint8_t c) {
    return static_cast<std::uint8_t>(
        std::trunc(std::min(255.0f, std::max(0.0f, 0.88f * c + 30.6f + 0.5f))));
  };
  return {lighten(fill.r), lighten(fill.g), lighten(fill.b), 255};
}

std::array<FilledRect, 9> pixel_frame_shapes(Rect rect, Color32 fill, Color32 light, Color32 dark,
                                             Color32 outline, float w) {
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  return {{
      {{{x0, y0}, {x1, y0 + w}}, outline},
      {{{x0, y1 - w}, {x1, y1}}, outline},
      {{{x0, y0 + w}, {x0 + w, y1 - w}}, outline},
      {{{x1 - w, y0 + w}, {x1, y1 - w}}, outline},
      {{{x0 + w, y0 + w}, {x1 - w, y1 - w}}, fill},
      {{{x0 + w, y0 + w}, {x1 - w, y0 + 2 * w}}, light},
      {{{x0 + w, y0 + w}, {x0 + 2 * w, y1 - w}}, light},
      {{{x0 + w, y1 - 2 * w}, {x1 - w, y1 - w}}, dark},
      {{{x1 - 2 * w, y0 + w}, {x1 - w, y1 - w}}, dark},
  }};
}

std::array<Shape, 10> framed_image(const Palette& palette, Rect rect, ImTextureID texture,
                                   Rect screen_rect, Rect screen_uv, float width) {
  auto to_uv = [&](ImVec2 p) {
    return ImVec2(
        (p.x - screen_rect.min.x) / screen_rect.width() * screen_uv.width() + screen_uv.min.x,
        (p.y - screen_rect.min.y) / screen_rect.height() * screen_uv.height() + screen_uv.min.y);
  };
  std::array<Shape, 10> shapes;
  shapes[0] = TexturedQuad{rect, texture, {to_uv(rect.min), to_uv(rect.max)}, k_white};
  const auto frame =
      pixel_frame_shapes(rect, palette.card_fill, palette.highlight, palette.shade, k_black, width);
  std::copy(frame.begin(), frame.end(), shapes.begin() + 1);
  return shapes;
}

float button_font_size(std::string_view label, Rect rect, float s) {
  const float w = frame_width(s);
  float size = std::min(0.42f * rect.height(), 22.0f * s);
  const float label_width = text_size({pixel_font(size).font, size}, label).x;
  const float room = rect.width() - 8.0f * w;
  if (label_width > room) size *= std::max(0.0f, room) / label_width;
  return size;
}

void pixel_button(ImDrawList& painter, Rect rect, std::string_view label, ButtonLook look,
                  bool enabled, bool hovered, float s) {
  const float w = frame_width(s);
  hovered = hovered && enabled;
  ButtonColors colours = button_colors(look, enabled);
  if (hovered) colours.fill = hover_fill(colours.fill);
  paint(painter, pixel_frame_shapes(rect, colours.fill, colours.light, colours.dark,
                                    hovered ? k_white : k_black, w));

  if (label.empty()) return;
  const Color32 colour = !enabled  ? Color32{160, 160, 160, 255}
                         : hovered ? Color32{255, 255, 160, 255}
                                   : k_white;
  const float size = button_font_size(label, rect, s);
  if (size <= 0.0f) return;
  const SizedFont font = pixel_font(size);
  const ImVec2 extent = text_size(font, label);
  const ImVec2 centre = rect.center();
  const ImVec2 pos(centre.x - extent.x / 2, centre.y - extent.y / 2);
  paint_text(painter, font, {pos.x + w / 2, pos.y + w / 2}, shadow_color(colour), label);
  paint_text(painter, font, pos, colour, label);
}

ButtonResponse layout_button(const char* id, ImVec2 size, std::string_view label, ButtonLook look,
                             bool enabled, float s, const char* hover) {
  bool pressed = false;
  if (enabled) {
    pressed = ImGui::InvisibleButton(id, size);
  } else {
    ImGui::Dummy(size);  // hover only: it cannot be clicked
  }
  const Rect rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  return finish_button(rect, ImGui::IsItemHovered(), pressed, label, look, enabled, s, hover);
}

ButtonResponse free_area(const char* id, Rect rect, bool enabled) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID item_id = enabled ? window->GetID(id) : 0;
  const ImRect bb(rect.min, rect.max);
  bool hovered = false, held = false, pressed = false;
  if (ImGui::ItemAdd(bb, item_id)) {
    if (enabled) {
      pressed = ImGui::ButtonBehavior(bb, item_id, &hovered, &held);
    } else {
      hovered = ImGui::IsItemHovered();
    }
  }
  return {rect, hovered, pressed};
}

ButtonResponse free_button(const char* id, Rect rect, std::string_view label, ButtonLook look,
                           bool enabled, float s, const char* hover) {
  const ButtonResponse area = free_area(id, rect, enabled);
  return finish_button(rect, area.hovered, area.clicked, label, look, enabled, s, hover);
}

bool enter_pressed() {
  for (int key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
    const int index = ImGui::GetKeyIndex(key);
    if (index >= 0 && ImGui::IsKeyPressed(index, true)) return true;
  }
  return false;
}

void shadow_text(bool shadow, std::string_view text, Color32 colour, float size,
                 float shadow_offset) {
  const float width = ImGui::GetContentRegionAvail().x;
  const SizedFont font = pixel_font(size);
  const ImVec2 extent = text_size(font, text, width);
  ImGui::Dummy(ImVec2(width, extent.y));
  if (text.empty()) return;
  const Rect row{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  const ImVec2 pos(row.center().x - extent.x / 2, row.min.y);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (shadow)
    paint_text(painter, font, {pos.x + shadow_offset / 2, pos.y + shadow_offset / 2},
               shadow_color(colour), text, width);
  paint_text(painter, font, pos, colour, text, width);
}

}  // namespace vantori
