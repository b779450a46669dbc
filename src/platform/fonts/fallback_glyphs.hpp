// Glyphs the pixel font lacks (Cyrillic, Greek, Latin Extended, emoji, ...), taken from the
// embedded fallback faces, DejaVu Sans first and then Symbola, and added to the pixel font's
// sizes in the window's atlas while the window runs. Baking them all at every size would take
// longer than the pixel font itself and a texture several times as large; the texts that need
// them come from servers at run time, so only the characters that texts drawn at a size
// actually hold are baked, at that size, between two frames, into rows the atlas keeps free for
// them. Until then such a character shows the replacement for one frame.
// GUI thread only (it changes the atlas's fonts, which frames read).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantori {

// Texture rows the atlas keeps free below its pixel font for fallback glyphs, for a screen of
// `pixels_per_point`: about a thousand glyphs of the screens' sizes.
[[nodiscard]] int fallback_glyph_rows(float pixels_per_point);

// ImGui's characters are 16 bits wide: an emoji beyond them (U+1F000 to U+1FBFF) is drawn
// through the private-use code point its glyph is baked under (a private-use character of a
// text in that range shows that emoji: such characters have no agreed look anyway).
inline constexpr char32_t k_emoji_first = 0x1F000;
inline constexpr char32_t k_emoji_last = 0x1FBFF;
inline constexpr char32_t k_emoji_stand_in = 0xE000;  // stands for k_emoji_first

// Rows of the atlas texture that changed: upload them (font_texture.hpp).
struct ChangedRows {
  int top = 0;                              // first texture row
  int count = 0;                            // rows
  const unsigned char* coverage = nullptr;  // count rows of the texture's width
};

class FallbackGlyphs {
 public:
  // For `atlas`, whose last `free_rows` texture rows are still empty. The faces are
  // opened on the first bake.
  explicit FallbackGlyphs(ImFontAtlas& atlas, int free_rows);
  ~FallbackGlyphs();
  FallbackGlyphs(const FallbackGlyphs&) = delete;
  FallbackGlyphs& operator=(const FallbackGlyphs&) = delete;

  // Makes this the record that drawn texts report to (through ImGui's io.UserData), or none.
  static void install(FallbackGlyphs* glyphs);
  [[nodiscard]] static FallbackGlyphs* installed();

  // `c` was drawn with `font`, which lacks it. Characters no face has are remembered and not
  // asked for again.
  void want(const ImFont* font, ImWchar c);
  [[nodiscard]] bool pending() const { return !wanted_.empty(); }

  // Bakes up to `max_glyphs` of the wanted glyphs into the free rows and adds them to their
  // fonts; the texture's changed rows, if any, must be uploaded before the next frame draws.
  // Glyphs that no longer fit the free rows are given up (they keep the replacement).
  std::optional<ChangedRows> bake(int max_glyphs);

  // The free rows as baked so far, for a texture made anew.
  [[nodiscard]] ChangedRows rows() const { return {top_, rows_, coverage_.data()}; }

  // The coverage of texel (x, y) of the atlas texture as baked here; 0 outside the free rows.
  [[nodiscard]] unsigned char texel(int x, int y) const;

 private:
  struct Faces;
  ImFontAtlas& atlas_;
  int top_ = 0, rows_ = 0;                       // the free rows in the texture
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;  // packing, relative to top_
  std::vector<unsigned char> coverage_;          // the free rows' pixels
  std::set<std::pair<const ImFont*, ImWchar>> wanted_, given_up_;
  std::unique_ptr<Faces> faces_;
};

// `text` as the atlas draws it with `font`: within the drawing bound (drawn_text.hpp), in
// composed form (NFC), emoji moved to their stand-ins, emoji presentation selectors, joiners and
// control characters other than the line feed dropped (they have no glyph of their own).
// Characters the font lacks are reported to the installed FallbackGlyphs. Gives `text` itself
// when nothing changed, else a view of `scratch`.
[[nodiscard]] std::string_view atlas_text(const ImFont* font, std::string_view text,
                                          std::string& scratch);

// The same for a text already in composed form (as ComposedTexts gives it), which is left as it
// is: composing again on every measure and paint would cost more than drawing it.
[[nodiscard]] std::string_view composed_atlas_text(const ImFont* font, std::string_view text,
                                                   std::string& scratch);

}  // namespace vantori
