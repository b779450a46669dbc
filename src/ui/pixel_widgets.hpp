// The launcher's pixel-art drawing: bevelled frames, buttons in three looks, glass panels and
// centred text with a hard shadow, painted through ImGui draw lists. They keep no state between
// frames and take no lock. GUI thread only.
//
// A button is used the same way everywhere: reserve its rectangle (from the layout or free, with
// an identity), paint it with hovered from that reservation, show the pointing hand while
// hovered, attach its hover text, act on a primary click. layout_button and free_button do all
// of that; pixel_button alone only paints.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <imgui.h>

#include "platform/fonts/pixel_fonts.hpp"
#include "platform/window/gui_context.hpp"
#include "ui/color.hpp"
#include "ui/palette.hpp"

namespace vantori {

struct Rect {
  ImVec2 min;
  ImVec2 max;
  [[nodiscard]] float width() const { return max.x - min.x; }
  [[nodiscard]] float height() const { return max.y - min.y; }
  [[nodiscard]] ImVec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  friend bool operator==(const Rect& a, const Rect& b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
  }
};

struct FilledRect {
  Rect rect;
  Color32 color;
};

struct TexturedQuad {
  Rect rect;
  ImTextureID texture = nullptr;
  Rect uv{{0, 0}, {1, 1}};
  Color32 tint = k_white;
};

using Shape = std::variant<FilledRect, TexturedQuad>;

void paint(ImDrawList& painter, const Shape& shape);
void paint(ImDrawList& painter, std::span<const Shape> shapes);
void paint(ImDrawList& painter, std::span<const FilledRect> rects);

// ImGui's id of a GUI texture (valid on the GUI thread once uploaded).
[[nodiscard]] inline ImTextureID texture_id(const Texture& texture) {
  return reinterpret_cast<ImTextureID>(texture.draw_id());
}

// Every text these functions draw or measure is taken as it is given, in composed form: the
// screens' own texts are written so, and a text from outside is given as ComposedTexts makes it
// (composing it at every measure would cost more than drawing it).

// The size of `text` laid out in `font` (wrapped at `wrap_width` when above 0).
[[nodiscard]] ImVec2 text_size(const SizedFont& font, std::string_view text,
                               float wrap_width = 0.0f);
// The box around the glyphs that `text` (as atlas_text gives it) shows in `font` at `size`,
// laid out as ImGui draws it from (0, 0): blank characters count only by their advance.
// Empty (min > max) when no glyph shows.
[[nodiscard]] Rect text_ink(const ImFont& font, float size, std::string_view text);
// Paints `text` with its top left at `pos`, snapped to whole framebuffer pixels so the pixel
// font stays crisp.
void paint_text(ImDrawList& painter, const SizedFont& font, ImVec2 pos, Color32 colour,
                std::string_view text, float wrap_width = 0.0f);

// s = min(1.6, max(0.8, min(width / 960, height / 600))): every length on the screens is a
// constant times s.
[[nodiscard]] float ui_scale(float width, float height);

// 2·s to the nearest whole number (halves away from zero), at least 2: frames, text shadows and
// the text inset of buttons are measured in it.
[[nodiscard]] float frame_width(float ui_scale);

// Each of red, green and blue divided by 4, opaque.
[[nodiscard]] Color32 shadow_color(Color32 c);

// An empty space of n points between layout items, taken to the nearest 1/32 point.
[[nodiscard]] float gap(float n);
// Advances the current layout's cursor by gap(n) without placing anything.
void leave_gap(float n);

enum class ButtonLook { Grey = 0, Green = 1, Dark = 2 };

struct ButtonColors {
  Color32 fill;
  Color32 light;
  Color32 dark;
};

// The look's colours, or the disabled set (the same for every look).
[[nodiscard]] ButtonColors button_colors(ButtonLook look, bool enabled);
// The hovered fill: 12 % of the way to white.
[[nodiscard]] Color32 hover_fill(Color32 fill);

// The nine rectangles of a bevelled frame in painting order: four outline strips, the interior,
// the light top and left edges, the dark bottom and right edges (the dark ones last, so the two
// crossing corners are dark).
[[nodiscard]] std::array<FilledRect, 9> pixel_frame_shapes(Rect rect, Color32 fill, Color32 light,
                                                           Color32 dark, Color32 outline,
                                                           float width);

// A glass panel: the part of the full-screen picture (drawn over `screen_rect` with `screen_uv`)
// that lies behind `rect`, then a frame filled with the palette's translucent card tint.
[[nodiscard]] std::array<Shape, 10> framed_image(const Palette& palette, Rect rect,
                                                 ImTextureID texture, Rect screen_rect,
                                                 Rect screen_uv, float width);

// A text fitted into a room: the font it is drawn in, what is drawn and its laid-out size.
struct FittedText {
  SizedFont font;
  std::string text;
  ImVec2 extent;
};

// `text` when it is at most `room` wide on one line in `font`; else its longest start with "…"
// after it that is (cut between characters, the spaces before the cut dropped); empty when not
// even "…" is. Measures about twice what it gives, however long `text` is.
[[nodiscard]] std::string cut_to_room(const SizedFont& font, std::string_view text, float room);

// `text` when it takes at most `max_lines` lines wrapped at `width` in `font` (as shadow_text
// wraps); else its longest start with "…" after it that does (cut between characters, the
// blanks and line breaks before the cut dropped). Within the drawing bound (drawn_text.hpp)
// either way, so it measures no more than that many characters, however long `text` is.
[[nodiscard]] std::string cut_to_lines(const SizedFont& font, std::string_view text, float width,
                                       std::size_t max_lines);

// `text` for a row one line high: each line break shown as "↵".
[[nodiscard]] std::string on_one_line(std::string_view text);

// `text` on one line at `points` when it fits `room`. A wider one is shrunk in proportion to a
// whole pixel size below, then a pixel at a time while it is still wider (advances are whole
// pixels, so the width is not quite proportional to the size), never below the font's smallest
// size; if it is still too wide there, it is cut at its end with "…" so that it fits.
[[nodiscard]] FittedText fit_text(std::string_view text, float points, float room);

// The room of a button's label: its width less 8 frame widths.
[[nodiscard]] float label_room(Rect rect, float ui_scale);

// The label's font size in a button: min(0.42·height, 22·s), made smaller by fit_text when the
// label is wider than label_room.
[[nodiscard]] float button_font_size(std::string_view label, Rect rect, float ui_scale);

// Paints a button: its frame, then the label's shadow and the label, centred. Handles no input.
void pixel_button(ImDrawList& painter, Rect rect, std::string_view label, ButtonLook look,
                  bool enabled, bool hovered, float ui_scale);

struct ButtonResponse {
  Rect rect;
  bool hovered = false;  // under the pointer, also when disabled
  bool clicked = false;  // released by the primary button after a press on it
};

// A button reserved from the current layout with an exact size; `id` is its identity within the
// window. A disabled button only senses hover: never clicked, no hover look, no pointing hand.
ButtonResponse layout_button(const char* id, ImVec2 size, std::string_view label, ButtonLook look,
                             bool enabled, float ui_scale, const char* hover = nullptr);
// A free rectangle of the window that senses the pointer (click sense when enabled, hover only
// otherwise) and paints nothing; the layout is left as it was.
ButtonResponse free_area(const char* id, Rect rect, bool enabled = true);
// The same as layout_button at a free rectangle of the window; the layout is left as it was.
ButtonResponse free_button(const char* id, Rect rect, std::string_view label, ButtonLook look,
                           bool enabled, float ui_scale, const char* hover = nullptr);

// True when this frame's input holds a press of Enter (main or keypad; repeats count too).
[[nodiscard]] bool enter_pressed();

// The most lines a text of shadow_text takes unless told: as many as the longest of the
// screens' own texts (the sign-in opening). A longer text is cut with "…" (cut_to_lines), so a
// text from outside never pushes the card past the window.
inline constexpr std::size_t k_shadow_text_lines = 3;

// Lays `text` out centred on a new row of the current layout, wrapped at the available width
// and cut to `max_lines` lines (cut_to_lines), reserving (width, text height); with `shadow` it
// first paints a copy in shadow_color offset by half of `shadow_offset` to the lower right.
void shadow_text(bool shadow, std::string_view text, Color32 colour, float size,
                 float shadow_offset, std::size_t max_lines = k_shadow_text_lines);

// The same on one line: `text` (on_one_line) shrunk by fit_text when that shows it whole in the
// available width, else cut with "…" at `size` (cut_to_room), never wrapped over the rows
// below. The row is as high as a line at `size`, the text centred in it.
void fitted_shadow_text(bool shadow, std::string_view text, Color32 colour, float size,
                        float shadow_offset);

}  // namespace vantori
