/*
 * Paints the launcher's pixel-art pieces into ImGui draw lists and measures and fits their text.
 * Every text is measured and painted in the form composed_atlas_text gives, and painted at
 * positions snapped to whole framebuffer pixels. fit_text shrinks the font before falling back to
 * cut_to_room. cut_to_room and cut_to_lines find their cut by measuring prefixes that end in an
 * ellipsis. Buttons first reserve a rectangle, layout_button from the layout and free_button
 * through free_area; finish_button then paints it with pixel_button and adds the hand cursor and
 * hover text.
 */
#include "ui/pixel_widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/fonts/fallback_glyphs.hpp"
#include "platform/fonts/pixel_fonts.hpp"
#include "text/drawn_text.hpp"
#include "text/utf8.hpp"
#include "ui/visuals.hpp"

namespace vantori {

namespace {

// Framebuffer pixels per point on x; a zero or negative scale counts as 1.
float pixels_per_point() {
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  return scale > 0.0f ? scale : 1.0f;
}

// Pixel text must sit on whole framebuffer pixels to stay crisp.
ImVec2 snap_to_pixel(ImVec2 p) {
  // Example: with 2 pixels per point, x = 10.3 gives 20.6 pixels, which rounds to 21 and lands at
  // 10.5 points.
  const float ppp = pixels_per_point();
  return {std::round(p.x * ppp) / ppp, std::round(p.y * ppp) / ppp};
}

constexpr std::string_view k_ellipsis = "\u2026";
constexpr std::string_view k_line_break_mark = "\u21B5";

// `text` of `extent` centred on a new row of the current layout, `width` wide and `height`
// high (at least the text's); with `shadow` first a copy in shadow_color offset by half of
// `shadow_offset` to the lower right.
void centred_row(bool shadow, const SizedFont& font, std::string_view text, ImVec2 extent,
                 Color32 colour, ImVec2 size, float wrap_width, float shadow_offset) {
  // The row is reserved even for an empty text, so the layout below does not depend on whether
  // there is text.
  ImGui::Dummy(ImVec2(size.x, std::max(size.y, extent.y)));
  if (text.empty()) return;
  const Rect row{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  // Centred horizontally on the row and vertically within its height; a row exactly as high as the
  // text starts it at the row's top.
  const ImVec2 pos(row.center().x - extent.x / 2, row.min.y + (row.height() - extent.y) / 2);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (shadow)
    paint_text(painter, font, {pos.x + shadow_offset / 2, pos.y + shadow_offset / 2},
               shadow_color(colour), text, wrap_width);
  paint_text(painter, font, pos, colour, text, wrap_width);
}

// The parts every button shares once its rectangle is reserved.
ButtonResponse finish_button(Rect rect, bool hovered, bool pressed, std::string_view label,
                             ButtonLook look, bool enabled, float s, const char* hover) {
  // The hover look is passed only for an enabled button. The hover text below is shown even when
  // the button is disabled.
  pixel_button(*ImGui::GetWindowDrawList(), rect, label, look, enabled, hovered && enabled, s);
  if (hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (hovered && hover != nullptr) hover_text(hover);
  // A press on a disabled button never counts as a click.
  return {rect, hovered, pressed && enabled};
}

}  // namespace

// With a wrap width of 0, ImGui does not wrap; FLT_MAX leaves the width itself unbounded.
ImVec2 text_size(const SizedFont& f, std::string_view text, float wrap_width) {
  std::string scratch;
  const std::string_view shown = composed_atlas_text(f.font, text, scratch);
  return f.font->CalcTextSizeA(f.size, FLT_MAX, wrap_width, shown.data(),
                               shown.data() + shown.size());
}

Rect text_ink(const ImFont& font, float size, std::string_view text) {
  // Starts inverted, so a text with no visible glyph returns min > max.
  Rect ink{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
  const float scale = size / font.FontSize;
  float x = 0.0f, y = 0.0f;
  for (const char *s = text.data(), *end = text.data() + text.size(); s < end;) {
    unsigned int c = 0;
    // At least one byte is consumed per step, so the loop always moves forward, even on bytes the
    // decoder rejects.
    s += std::max(1, ImTextCharFromUtf8(&c, s, end));
    // A line break starts a new line one `size` lower at x = 0, as ImGui lays lines out.
    if (c == '\n') {
      x = 0.0f;
      y += size;
      continue;
    }
    // Carriage returns and characters without a glyph take no advance.
    if (c == '\r') continue;
    const ImFontGlyph* glyph = font.FindGlyph(static_cast<ImWchar>(c));
    if (glyph == nullptr) continue;
    if (glyph->Visible) {
      ink.min = {std::min(ink.min.x, x + glyph->X0 * scale),
                 std::min(ink.min.y, y + glyph->Y0 * scale)};
      ink.max = {std::max(ink.max.x, x + glyph->X1 * scale),
                 std::max(ink.max.y, y + glyph->Y1 * scale)};
    }
    x += glyph->AdvanceX * scale;
  }
  return ink;
}

void paint_text(ImDrawList& painter, const SizedFont& f, ImVec2 pos, Color32 colour,
                std::string_view text, float wrap_width) {
  std::string scratch;
  const std::string_view shown = composed_atlas_text(f.font, text, scratch);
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

// Example: a 1920×1080 window gives min(2.0, 1.8) = 1.8, clamped to 1.6; an 800×500 window gives
// 0.833.
float ui_scale(float width, float height) {
  return std::min(1.6f, std::max(0.8f, std::min(width / 960.0f, height / 600.0f)));
}

// Example: s = 1.25 gives 2.5, which rounds to 3; s = 0.8 gives 1.6, which rounds to 2.
float frame_width(float s) {
  return std::max(2.0f, std::round(2.0f * s));
}

Color32 shadow_color(Color32 c) {
  // Integer division truncates: 255 becomes 63. The shadow is opaque whatever the alpha of `c`.
  return {std::uint8_t(c.r / 4), std::uint8_t(c.g / 4), std::uint8_t(c.b / 4), 255};
}

float gap(float n) {
  // Example: n = 3.01 gives 96.32/32, which rounds to 96/32 = 3.0.
  return std::round(32.0f * n) / 32.0f;
}

void leave_gap(float n) {
  // The layout already put its item spacing after the previous item; add only the gap. Moving
  // the cursor directly keeps the fraction, which item placement would floor away.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + gap(n));
}

ButtonColors button_colors(ButtonLook look, bool enabled) {
  // A disabled button looks the same whatever its look.
  if (!enabled) return {{44, 44, 44, 255}, {60, 60, 60, 255}, {30, 30, 30, 255}};
  switch (look) {
    case ButtonLook::Green:
      return {{60, 133, 39, 255}, {98, 178, 66, 255}, {38, 90, 24, 255}};
    case ButtonLook::Dark:
      return {{52, 52, 56, 255}, {80, 80, 86, 255}, {30, 30, 32, 255}};
    case ButtonLook::Grey:
      break;
  }
  // Grey, like any value outside the enum, falls through to this set.
  return {{111, 111, 111, 255}, {170, 170, 170, 255}, {72, 72, 72, 255}};
}

Color32 hover_fill(Color32 fill) {
  auto lighten = [](std::uint8_t c) {
    // 0.88·c + 30.6 is c moved 12 % of the way to 255; the added 0.5 and the truncation round it
    // to the nearest whole number. Example: c = 0 gives 31; c = 255 gives 255.5, which is capped
    // to 255.
    return static_cast<std::uint8_t>(
        std::trunc(std::min(255.0f, std::max(0.0f, 0.88f * c + 30.6f + 0.5f))));
  };
  return {lighten(fill.r), lighten(fill.g), lighten(fill.b), 255};
}

std::array<FilledRect, 9> pixel_frame_shapes(Rect rect, Color32 fill, Color32 light, Color32 dark,
                                             Color32 outline, float w) {
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  // The outline strips are `w` wide: top and bottom run the full width, the sides fit between
  // them. The bevels are a further `w` inside the outline.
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
    // Maps a screen point linearly into the picture's uv range. Example: screen_rect x from 0 to
    // 1000 with uv 0 to 1 maps x = 250 to u = 0.25.
    return ImVec2(
        (p.x - screen_rect.min.x) / screen_rect.width() * screen_uv.width() + screen_uv.min.x,
        (p.y - screen_rect.min.y) / screen_rect.height() * screen_uv.height() + screen_uv.min.y);
  };
  std::array<Shape, 10> shapes;
  // The picture comes first, so the frame's translucent fill and its edges paint over it.
  shapes[0] = TexturedQuad{rect, texture, {to_uv(rect.min), to_uv(rect.max)}, k_white};
  const auto frame =
      pixel_frame_shapes(rect, palette.card_fill, palette.highlight, palette.shade, k_black, width);
  std::copy(frame.begin(), frame.end(), shapes.begin() + 1);
  return shapes;
}

FittedText fit_text(std::string_view text, float points, float room) {
  std::string bounded;
  text = within_drawing_bound(text, bounded);
  // A negative room is treated as 0.
  room = std::max(0.0f, room);
  SizedFont font = pixel_font(points);
  const ImVec2 nominal = text_size(font, text);
  if (nominal.x <= room) return {font, std::string(text), nominal};
  float width = nominal.x;
  // Shrinks in proportion to the room, rounded down to a whole pixel size. Example: 20 points at
  // 200 wide into a room of 150 asks for 15.
  font = pixel_font(font.size * room / width, PixelRounding::Down);
  width = text_size(font, text).x;
  const float ppp = pixels_per_point();
  // Steps down one framebuffer pixel at a time. The loop stops once the size is less than one
  // pixel above k_min_font_pixels, so it never steps below that minimum.
  while (width > room && font.size * ppp >= static_cast<float>(k_min_font_pixels) + 1.0f) {
    font = pixel_font(font.size - 1.0f / ppp, PixelRounding::Nearest);
    width = text_size(font, text).x;
  }
  // Still too wide at the smallest size: the text is cut with "…" at that size.
  std::string shown = width <= room ? std::string(text) : cut_to_room(font, text, room);
  const ImVec2 extent = text_size(font, shown);
  return {font, std::move(shown), extent};
}

float label_room(Rect rect, float s) {
  // Example: at s = 1 the frame width is 2, so the room is the width less 16.
  return rect.width() - 8.0f * frame_width(s);
}

float button_font_size(std::string_view label, Rect rect, float s) {
  // Uses the same size rule as pixel_button, so this is the size the label is actually drawn at.
  return fit_text(label, std::min(0.42f * rect.height(), 22.0f * s), label_room(rect, s)).font.size;
}

void pixel_button(ImDrawList& painter, Rect rect, std::string_view label, ButtonLook look,
                  bool enabled, bool hovered, float s) {
  const float w = frame_width(s);
  hovered = hovered && enabled;
  ButtonColors colours = button_colors(look, enabled);
  if (hovered) colours.fill = hover_fill(colours.fill);
  // A hovered button gets a white outline and a lighter fill.
  paint(painter, pixel_frame_shapes(rect, colours.fill, colours.light, colours.dark,
                                    hovered ? k_white : k_black, w));

  if (label.empty()) return;
  const Color32 colour = !enabled  ? Color32{160, 160, 160, 255}
                         : hovered ? Color32{255, 255, 160, 255}
                                   : k_white;
  const FittedText fitted =
      fit_text(label, std::min(0.42f * rect.height(), 22.0f * s), label_room(rect, s));
  const ImVec2 centre = rect.center();
  const ImVec2 pos(centre.x - fitted.extent.x / 2, centre.y - fitted.extent.y / 2);
  // The shadow is painted first, half a frame width to the lower right, so the label lies over it.
  paint_text(painter, fitted.font, {pos.x + w / 2, pos.y + w / 2}, shadow_color(colour),
             fitted.text);
  paint_text(painter, fitted.font, pos, colour, fitted.text);
}

ButtonResponse layout_button(const char* id, ImVec2 size, std::string_view label, ButtonLook look,
                             bool enabled, float s, const char* hover) {
  bool pressed = false;
  if (enabled) {
    // A disabled button is reserved with Dummy, which has no id and takes no clicks.
    pressed = ImGui::InvisibleButton(id, size);
  } else {
    ImGui::Dummy(size);  // hover only: it cannot be clicked
  }
  const Rect rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  return finish_button(rect, ImGui::IsItemHovered(), pressed, label, look, enabled, s, hover);
}

ButtonResponse free_area(const char* id, Rect rect, bool enabled) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The id is 0 when disabled, so the item takes no input, and its hover is read with
  // IsItemHovered instead.
  const ImGuiID item_id = enabled ? window->GetID(id) : 0;
  const ImRect bb(rect.min, rect.max);
  bool hovered = false, held = false, pressed = false;
  // When ItemAdd rejects the rectangle, for example when it is clipped, nothing is hovered or
  // pressed.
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
    // A key without an index is skipped. Holding Enter counts on every repeat.
    if (index >= 0 && ImGui::IsKeyPressed(index, true)) return true;
  }
  return false;
}

std::string cut_to_room(const SizedFont& font, std::string_view text, float room) {
  std::string bounded;
  text = within_drawing_bound(text, bounded);
  if (text_size(font, text).x <= room) return std::string(text);
  // Cuts lie between characters, each broken byte one of its own.
  auto boundary = [&](std::size_t at) {
    // Positions at or past the end clamp to the text's size; the rest snap to the start of their
    // character.
    return at >= text.size() ? text.size() : utf8_character_start(text, at);
  };
  std::string shown;
  auto fits = [&](std::size_t bytes) {
    std::string_view start = text.substr(0, bytes);
    while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
    shown.assign(start);
    shown.append(k_ellipsis);
    return text_size(font, shown).x <= room;
  };
  // Widths only grow with more characters: probe from the start at doubling lengths, then
  // halve the last step, so the texts measured are at most about twice what is shown.
  std::size_t fit = 0, too_wide = text.size();
  // Not even "…" alone fits, so the result is empty.
  if (!fits(0)) return {};
  // Probes at lengths 1, 2, 4, 8 and so on. Example: a 100-byte text where 32 bytes fit and 64 do
  // not is then bisected between 32 and 64. If every probe fits, too_wide stays at the whole text,
  // which is already known not to fit.
  for (std::size_t span = 1; span < text.size(); span *= 2) {
    const std::size_t probe = boundary(span);
    if (probe <= fit) continue;
    if (!fits(probe)) {
      too_wide = probe;
      break;
    }
    fit = probe;
  }
  while (true) {
    std::size_t middle = boundary(fit + (too_wide - fit) / 2);
    // When the midpoint snaps back onto `fit`, it moves one whole character forward instead, so
    // the search always progresses.
    if (middle <= fit) middle = fit + std::max<std::size_t>(1, utf8_sequence_length(text, fit));
    if (middle >= too_wide) break;
    (fits(middle) ? fit : too_wide) = middle;
  }
  (void)fits(fit);
  return shown;
}

std::string cut_to_lines(const SizedFont& font, std::string_view text, float width,
                         std::size_t max_lines) {
  std::string bounded;
  text = within_drawing_bound(text, bounded);
  // Heights are whole lines; half a line of slack keeps rounding from costing one.
  const float most = text_size(font, "").y * (float(max_lines) + 0.5f);
  auto height_of = [&](std::string_view t) { return text_size(font, t, width).y; };
  if (height_of(text) <= most) return std::string(text);
  std::string shown;
  auto fits = [&](std::size_t bytes) {
    std::string_view start = text.substr(0, bytes);
    while (!start.empty() && (start.back() == ' ' || start.back() == '\n')) start.remove_suffix(1);
    shown.assign(start);
    shown.append(k_ellipsis);
    return height_of(shown) <= most;
  };
  // Heights only grow with more characters: halve the span between a start that fits and one
  // that does not.
  std::size_t fit = 0, too_tall = text.size();
  // Bisects from 0 without measuring it, so when no start fits the result is "…" alone.
  while (true) {
    std::size_t middle = utf8_character_start(text, fit + (too_tall - fit) / 2);
    if (middle <= fit) middle = fit + std::max<std::size_t>(1, utf8_sequence_length(text, fit));
    if (middle >= too_tall) break;
    (fits(middle) ? fit : too_tall) = middle;
  }
  (void)fits(fit);
  return shown;
}

std::string on_one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  // Only '\n' is replaced, each with one mark; every other byte is copied as it is.
  for (char c : text) {
    if (c == '\n') {
      line += k_line_break_mark;
    } else {
      line += c;
    }
  }
  return line;
}

void shadow_text(bool shadow, std::string_view text, Color32 colour, float size,
                 float shadow_offset, std::size_t max_lines) {
  // The available width is read before anything is placed on the row.
  const float width = ImGui::GetContentRegionAvail().x;
  const SizedFont font = pixel_font(size);
  const std::string shown = cut_to_lines(font, text, width, max_lines);
  const ImVec2 extent = text_size(font, shown, width);
  centred_row(shadow, font, shown, extent, colour, {width, extent.y}, width, shadow_offset);
}

void fitted_shadow_text(bool shadow, std::string_view text, Color32 colour, float size,
                        float shadow_offset) {
  const float width = ImGui::GetContentRegionAvail().x;
  const std::string line = on_one_line(within_drawing_bound(text));
  FittedText fitted = fit_text(line, size, width);
  const SizedFont nominal = pixel_font(size);
  // Shrunk only when that shows it whole: a text cut anyway reads best at its own size.
  if (fitted.text != line) {
    fitted.font = nominal;
    fitted.text = cut_to_room(nominal, line, width);
    fitted.extent = text_size(nominal, fitted.text);
  }
  // The row keeps the height of the size asked for, so a shrunk text moves nothing below it.
  const float height = text_size(nominal, "").y;
  centred_row(shadow, fitted.font, fitted.text, fitted.extent, colour, {width, height}, 0.0f,
              shadow_offset);
}

}  // namespace vantori
