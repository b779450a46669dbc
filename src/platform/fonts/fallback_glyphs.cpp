#include "platform/fonts/fallback_glyphs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "embedded/emoji_font_ttf.hpp"
#include "embedded/fallback_font_ttf.hpp"
#include "text/composed_text.hpp"
#include "text/drawn_text.hpp"
#include "text/utf8.hpp"

namespace vantori {

namespace {

constexpr int k_padding = 1;  // empty texels around each glyph, as ImGui leaves them

// The code point a character of the atlas stands for.
char32_t source_of(ImWchar c) {
  constexpr char32_t stand_in_last = k_emoji_stand_in + (k_emoji_last - k_emoji_first);
  if (c >= k_emoji_stand_in && c <= stand_in_last) return k_emoji_first + (c - k_emoji_stand_in);
  return c;
}

// The character of the atlas for code point `c`; 0 when it has none (beyond 16 bits).
char32_t atlas_char_of(char32_t c) {
  if (c >= k_emoji_first && c <= k_emoji_last) return k_emoji_stand_in + (c - k_emoji_first);
  return c <= 0xFFFF ? c : 0;
}

// Characters that only change how their neighbours look: variation selectors, the zero-width
// joiner. Drawn alone they would show the replacement.
bool is_invisible_modifier(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D;
}

char32_t decode(std::string_view text, std::size_t pos, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return char32_t(byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return char32_t(byte(0) & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return char32_t(byte(0) & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 |
             char32_t(byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// The fallback faces, in the order they are asked.
struct FallbackGlyphs::Faces {
  FT_Library library = nullptr;
  std::vector<FT_Face> faces;
  std::vector<int> sizes;           // each face's pixel size now set
  float cap_height_per_em = 0.73f;  // the first face's, to match the pixel font's capitals

  Faces() {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return;
    }
    for (const auto bytes : {embedded::fallback_font_ttf(), embedded::emoji_font_ttf()}) {
      FT_Face face = nullptr;
      if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) ==
          0)
        faces.push_back(face);
    }
    sizes.assign(faces.size(), 0);
    if (faces.empty()) return;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(faces.front(), FT_SFNT_OS2));
    if (os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0)
      cap_height_per_em = float(os2->sCapHeight) / float(faces.front()->units_per_EM);
  }
  ~Faces() {
    for (FT_Face face : faces) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;

  // Renders `c` two-level at `em` pixels with the first face that has it; null when none does.
  FT_GlyphSlot render(char32_t c, int em) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
      FT_Face face = faces[i];
      const FT_UInt index = FT_Get_Char_Index(face, c);
      if (index == 0) continue;
      // A size change runs the face's hinting set-up again: only when the size does change.
      if (sizes[i] != em) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) continue;
        sizes[i] = em;
      }
      if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) continue;
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) continue;
      return face->glyph;
    }
    return nullptr;
  }
};

int fallback_glyph_rows(float pixels_per_point) {
  return pixels_per_point > 1.5f ? 1024 : 512;
}

FallbackGlyphs::FallbackGlyphs(ImFontAtlas& atlas, int free_rows)
    : atlas_(atlas),
      top_(std::max(0, atlas.TexHeight - free_rows)),
      rows_(atlas.TexHeight - top_),
      coverage_(std::size_t(std::max(atlas.TexWidth, 0)) * std::size_t(rows_), 0) {}

FallbackGlyphs::~FallbackGlyphs() = default;

void FallbackGlyphs::install(FallbackGlyphs* glyphs) {
  ImGui::GetIO().UserData = glyphs;
}

FallbackGlyphs* FallbackGlyphs::installed() {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  return static_cast<FallbackGlyphs*>(ImGui::GetIO().UserData);
}

void FallbackGlyphs::want(const ImFont* font, ImWchar c) {
  const std::pair key{font, c};
  if (!given_up_.contains(key)) wanted_.insert(key);
}

std::optional<ChangedRows> FallbackGlyphs::bake(int max_glyphs) {
  if (!faces_) faces_ = std::make_unique<Faces>();
  const int width = atlas_.TexWidth;
  int changed_top = rows_, changed_bottom = 0;
  std::set<ImFont*> touched;

  for (int done = 0; done < max_glyphs && !wanted_.empty(); ++done) {
    const auto key = *wanted_.begin();
    wanted_.erase(wanted_.begin());
    auto* font = const_cast<ImFont*>(key.first);
    const ImWchar c = key.second;
    if (font->FindGlyphNoFallback(c) != nullptr) continue;

    // The fallback's capitals as tall as the pixel font's, standing on its baseline.
    const ImFontGlyph* capital = font->FindGlyphNoFallback('H');
    const float cap = capital != nullptr ? capital->Y1 - capital->Y0 : font->FontSize * 7 / 9;
    const int em = std::max(1, int(std::lround(cap / faces_->cap_height_per_em)));
    // Ink stays within the line, as the pixel font's does: past it, it would land on the line
    // above or below (the dots under Arabic letters, stacked accents). A glyph reaching past
    // the line from the pixel font's baseline is rendered smaller until it fits, down to half
    // its size: proportionally to its larger overflow first, then a pixel at a time.
    const int line = std::max(1, int(std::floor(font->FontSize)));
    const int baseline = std::clamp(int(std::lround(font->Ascent)), 0, line);
    auto factor = [&](FT_GlyphSlot g) {
      const int above = g->bitmap_top, below = int(g->bitmap.rows) - g->bitmap_top;
      float f = 1.0f;
      if (above > baseline) f = std::min(f, float(baseline) / float(above));
      if (below > line - baseline) f = std::min(f, float(line - baseline) / float(below));
      return f;
    };
    FT_GlyphSlot slot = faces_->render(source_of(c), em);
    for (int smaller = em; slot != nullptr && factor(slot) < 1.0f && smaller > (em + 1) / 2;) {
      smaller = std::max((em + 1) / 2, std::min(smaller - 1, int(float(smaller) * factor(slot))));
      slot = faces_->render(source_of(c), smaller);
    }
    if (slot == nullptr || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      given_up_.insert(key);
      continue;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    const int w = static_cast<int>(bitmap.width);
    const int h = std::min(static_cast<int>(bitmap.rows), line);  // the last resort: clipped
    if (shelf_x_ + w + k_padding > width) {
      shelf_y_ += shelf_h_ + k_padding;
      shelf_x_ = 0;
      shelf_h_ = 0;
    }
    if (w + 2 * k_padding > width || shelf_y_ + k_padding + h + k_padding > rows_) {
      given_up_.insert(key);  // the free rows are full
      continue;
    }
    const int x = shelf_x_ + k_padding, y = shelf_y_ + k_padding;
    for (int row = 0; row < h; ++row) {
      const unsigned char* bits = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
      unsigned char* out = coverage_.data() + std::size_t(y + row) * width + x;
      for (int col = 0; col < w; ++col) out[col] = (bits[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    }
    shelf_x_ += w + k_padding;
    shelf_h_ = std::max(shelf_h_, h + k_padding);
    changed_top = std::min(changed_top, y);
    changed_bottom = std::max(changed_bottom, y + h);

    float x0 = static_cast<float>(slot->bitmap_left);
    float advance = static_cast<float>(slot->advance.x) / 64.0f;
    if (is_combining_mark(source_of(c))) {
      // A mark that composing left alone: over the letter before, which the face's own offsets
      // would miss (they are made for its letters, not the pixel font's), centred on a
      // middling letter's ink and taking no room.
      const ImFontGlyph* o = font->FindGlyphNoFallback('o');
      const float middle = o != nullptr ? (o->X0 + o->X1) / 2 - o->AdvanceX : -font->FontSize / 4;
      x0 = std::round(middle - float(w) / 2);
      advance = 0;
    }
    // On the pixel font's baseline; a glyph still too tall there is moved into the line.
    const float y0 = static_cast<float>(std::clamp(baseline - slot->bitmap_top, 0, line - h));
    const float tex_w = static_cast<float>(width), tex_h = static_cast<float>(atlas_.TexHeight);
    font->AddGlyph(font->ConfigData, c, x0, y0, x0 + float(w), y0 + float(h), float(x) / tex_w,
                   float(top_ + y) / tex_h, float(x + w) / tex_w, float(top_ + y + h) / tex_h,
                   advance);
    touched.insert(font);
  }
  for (ImFont* font : touched) font->BuildLookupTable();
  if (changed_bottom <= changed_top) return std::nullopt;
  return ChangedRows{top_ + changed_top, changed_bottom - changed_top,
                     coverage_.data() + std::size_t(changed_top) * width};
}

unsigned char FallbackGlyphs::texel(int x, int y) const {
  if (x < 0 || x >= atlas_.TexWidth || y < top_ || y >= top_ + rows_) return 0;
  return coverage_[std::size_t(y - top_) * atlas_.TexWidth + x];
}

std::string_view atlas_text(const ImFont* font, std::string_view text, std::string& scratch) {
  std::string bounded;
  text = within_drawing_bound(text, bounded);
  // Composed first: a letter and its combining marks drawn as one glyph read as that letter.
  const std::optional<std::string> composed = composed_form(text);
  if (!composed && text.data() != bounded.data()) return composed_atlas_text(font, text, scratch);
  std::string shown_scratch;
  const std::string_view shown =
      composed_atlas_text(font, composed ? *composed : bounded, shown_scratch);
  scratch.assign(shown);
  return scratch;
}

std::string_view composed_atlas_text(const ImFont* font, std::string_view text,
                                     std::string& scratch) {
  const std::string_view given = text;
  std::string bounded;
  text = within_drawing_bound(text, bounded);
  FallbackGlyphs* glyphs = FallbackGlyphs::installed();
  bool moved = false;
  // From `pos` on, `text` goes into `scratch` changed.
  const auto move_from = [&](std::size_t pos) {
    if (moved) return;
    scratch.assign(text.substr(0, pos));
    moved = true;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {  // the pixel font has every ASCII letter
      if (is_undrawn_control(static_cast<unsigned char>(text[pos]))) {
        move_from(pos);
      } else if (moved) {
        scratch += text[pos];
      }
      ++pos;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0) {  // a broken byte: ImGui shows the replacement
      if (moved) scratch += text[pos];
      ++pos;
      continue;
    }
    const char32_t c = decode(text, pos, length);
    const bool dropped = is_invisible_modifier(c) || is_undrawn_control(c);
    const char32_t shown = atlas_char_of(c);  // 0: beyond 16 bits, ImGui shows the replacement
    if (dropped || (shown != 0 && shown != c)) move_from(pos);
    if (!dropped && shown != 0 && glyphs != nullptr &&
        font->FindGlyphNoFallback(static_cast<ImWchar>(shown)) == nullptr)
      glyphs->want(font, static_cast<ImWchar>(shown));
    if (moved && !dropped) {
      if (shown != 0)
        append_utf8(scratch, shown);
      else
        scratch.append(text.substr(pos, length));
    }
    pos += length;
  }
  if (moved) return scratch;
  if (text.data() != given.data()) scratch.assign(text);  // cut, nothing moved
  return text.data() != given.data() ? std::string_view(scratch) : given;
}

}  // namespace vantori
