// The font atlas of the window: the pixel font at every size (see pixel_fonts.hpp), baked in
// one or more parts, each on a thread of its own, and joined into one atlas (FreeType loads and
// rasterises every glyph of every size, a few milliseconds per size). Any thread: it touches no
// ImGui context.
#pragma once

#include <imgui.h>

#include <memory>

namespace vantori {

// Bakes every size for a screen of `pixels_per_point` in `parts` parts (1 bakes on the calling
// thread alone), or the sizes up to `last` pixels only, and gives the joined atlas with its
// coverage pixels (TexPixelsAlpha8), ready for create_gl_objects (font_texture.hpp). Below the
// baked sizes the texture has fallback_glyph_rows(pixels_per_point) empty rows for
// FallbackGlyphs (fallback_glyphs.hpp). Each font has the name, metrics, glyphs and glyph pixels
// of a single bake of all sizes; only the glyphs' places in the texture differ. The fonts keep
// their names (pixel_font looks them up by name) but not their font data: the atlas cannot be
// built again; the sizes left out are added with append_pixel_font_part.
[[nodiscard]] std::unique_ptr<ImFontAtlas> bake_pixel_font_atlas(float pixels_per_point, int parts,
                                                                 int last = 0);

// The pixel font at the sizes `first` to `last` pixels, baked for `atlas` (its texture's width)
// into an atlas of their own. On a thread while no ImGui context exists, else on the GUI thread
// (ImGui's allocator counts into the context).
[[nodiscard]] std::unique_ptr<ImFontAtlas> bake_pixel_font_part(const ImFontAtlas& atlas, int first,
                                                                int last);

// Moves the fonts of `part` (from bake_pixel_font_part) into `atlas` as its largest sizes: the
// texture grows by the part's rows at the bottom, and everything in it keeps its texels (only
// the texture coordinates change). `atlas` must hold its coverage pixels; it holds the grown
// texture's after, ready for upload_font_texture (font_texture.hpp).
void append_pixel_font_part(ImFontAtlas& atlas, ImFontAtlas& part);

// How many parts the window bakes in.
[[nodiscard]] int pixel_font_bake_parts();

}  // namespace vantori
