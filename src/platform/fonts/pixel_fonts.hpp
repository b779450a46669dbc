// Text in the embedded pixel font at any size. The window bakes the font once, before the
// application is created, at every whole pixel size the screens can ask for, so text is drawn
// at a baked size and stays crisp (no scaling of glyph bitmaps). GUI thread only.
#pragma once

#include <imgui.h>

namespace vantori {

// Sizes baked, in framebuffer pixels: the screens use 9 to 26 points times a scale of 0.8 to
// 1.6, so 7 to 42, and nothing is drawn below the font's grid of 9 pixels (ascent plus
// descent): a smaller size drops a row and a column of every glyph.
inline constexpr int k_min_font_pixels = 9;
inline constexpr int k_max_font_pixels = 42;

// How a size in points becomes a whole baked size: to the nearest pixel for ordinary text, down
// for text fitted into a room, so that it stays inside.
enum class PixelRounding { Nearest, Down };

// The size in framebuffer pixels at which text of `points` is drawn on a screen of
// `pixels_per_point`: rounded as asked, never below k_min_font_pixels. The atlas bakes, and the
// widgets look up, exactly these sizes.
[[nodiscard]] int font_pixels(float points, float pixels_per_point,
                              PixelRounding rounding = PixelRounding::Nearest);

// The characters baked: Latin-1 (Spanish letters, ¿ ¡), general punctuation (… – — “ ”), the
// euro sign and arrows. Zero-terminated pairs, as ImGui wants them.
[[nodiscard]] const ImWchar* pixel_font_ranges();

// The first and last size baked for a screen of `pixels_per_point`, in framebuffer pixels.
struct PixelSizeRange {
  int first = 0;
  int last = 0;
};
[[nodiscard]] PixelSizeRange pixel_font_sizes(float pixels_per_point);

// Adds the pixel font to `atlas` at `pixels`, rendered monochrome by FreeType. Call before the
// atlas is built. Characters it lacks come from the fallback faces once drawn
// (fallback_glyphs.hpp); ImGui's own font would add nothing to them (it has Latin-1 only).
void add_pixel_font(ImFontAtlas& atlas, int pixels);

// Adds the pixel font at every size of pixel_font_sizes(pixels_per_point), smallest first.
void add_pixel_fonts(ImFontAtlas& atlas, float pixels_per_point);

struct SizedFont {
  ImFont* font = nullptr;
  float size = 0.0f;  // in points: pass it to ImDrawList::AddText and ImFont::CalcTextSizeA
};

// The pixel font for text of `points` points at font_pixels(points, screen density, rounding)
// (the nearest baked size when that one is missing). Falls back to ImGui's current font when
// the pixel font is not in the atlas.
[[nodiscard]] SizedFont pixel_font(float points, PixelRounding rounding = PixelRounding::Nearest);

}  // namespace vantori
