#include "platform/fonts/pixel_font_atlas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/fonts/fallback_glyphs.hpp"
#include "platform/fonts/pixel_fonts.hpp"

namespace vantori {

namespace {

// Every part packs into the same width, so a glyph's horizontal texture coordinates stay valid;
// a double-density screen gets a wider texture rather than a very tall one.
int texture_width(float pixels_per_point) {
  return pixels_per_point > 1.5f ? 2048 : 1024;
}

// One part: the given sizes in an atlas of their own. Only the first part holds ImGui's white
// pixel, cursor shapes and baked lines. Parts are set up on one thread; building them is
// thread-safe.
std::unique_ptr<ImFontAtlas> part_atlas(const std::vector<int>& sizes, int width, bool first) {
  auto atlas = std::make_unique<ImFontAtlas>();
  atlas->TexDesiredWidth = width;
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;  // parts are stacked: no padding rows
  if (!first) atlas->Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
  for (int px : sizes) add_pixel_font(*atlas, px);
  return atlas;
}

// Rasterises a part. Any thread, while no ImGui context exists (ImGui's allocator counts into
// the current context).
void bake_part(ImFontAtlas& atlas) {
  atlas.Build();
}

// Texture coordinates of a part, moved to where the part lies in the joined texture. ImGui puts
// them on whole or half texels; rounding to those keeps sampling exactly where it was.
struct Placement {
  float part_width = 0, part_height = 0;  // texels
  float top = 0;                          // first row of the part in the joined texture
  float width = 0, height = 0;            // the joined texture
  [[nodiscard]] float u(float u) const { return half_texel(u * part_width) / width; }
  [[nodiscard]] float v(float v) const { return (half_texel(v * part_height) + top) / height; }
  static float half_texel(float x) { return std::round(x * 2.0f) / 2.0f; }
};

// Moves the fonts of `part` into `joined`, with their glyphs pointing `at` the part's pixels in
// the joined texture; the part is left without fonts. `joined` must have room in its ConfigData
// for the part's configs: fonts point into it, so it must not grow.
void move_fonts(ImFontAtlas& part, const Placement& at, ImFontAtlas& joined,
                std::vector<ImFont*>& fonts) {
  for (ImFont* font : part.Fonts) {
    for (ImFontGlyph& glyph : font->Glyphs) {
      glyph.U0 = at.u(glyph.U0);
      glyph.U1 = at.u(glyph.U1);
      glyph.V0 = at.v(glyph.V0);
      glyph.V1 = at.v(glyph.V1);
    }
    // The configs of one font lie together; the font data stays with the part.
    const ImFontConfig* config = font->ConfigData;
    IM_ASSERT(joined.ConfigData.Size + font->ConfigDataCount <= joined.ConfigData.Capacity);
    font->ConfigData = joined.ConfigData.Data + joined.ConfigData.Size;
    for (int i = 0; i < font->ConfigDataCount; ++i) {
      ImFontConfig copy = config[i];
      copy.FontData = nullptr;
      copy.FontDataSize = 0;
      copy.FontDataOwnedByAtlas = false;
      joined.ConfigData.push_back(copy);
    }
    font->ContainerAtlas = &joined;
    fonts.push_back(font);
  }
  part.ClearInputData();  // the fonts point elsewhere
  part.Fonts.clear();     // the fonts belong to `joined` now
}

// Copies `part`'s pixels into rows [top, top + part rows) of a texture `width` wide.
void copy_rows(const ImFontAtlas& part, unsigned char* pixels, int top, int width) {
  for (int y = 0; y < part.TexHeight; ++y) {
    unsigned char* row = pixels + std::size_t(top + y) * width;
    std::memcpy(row, part.TexPixelsAlpha8 + std::size_t(y) * part.TexWidth,
                std::size_t(part.TexWidth));
    std::fill(row + part.TexWidth, row + width, 0);
  }
}

void set_texture(ImFontAtlas& atlas, unsigned char* pixels, int width, int height) {
  atlas.TexPixelsAlpha8 = pixels;
  atlas.TexWidth = width;
  atlas.TexHeight = height;
  atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
  atlas.TexReady = true;
}

// Moves the fonts of `parts` into `joined`, smallest size first, with their glyphs pointing at
// the parts' pixels stacked top to bottom in one texture, followed by `free_rows` empty rows.
// The parts are left without fonts. `configs`: the fonts the atlas will hold in the end, those
// appended later included.
void join_parts(std::vector<std::unique_ptr<ImFontAtlas>>& parts, int free_rows, int configs,
                ImFontAtlas& joined) {
  int width = 0, height = free_rows, joined_configs = 0;
  for (const auto& part : parts) {
    width = std::max(width, part->TexWidth);
    height += part->TexHeight;
    joined_configs += part->ConfigData.Size;
  }

  auto* pixels = static_cast<unsigned char*>(IM_ALLOC(std::size_t(width) * height));
  std::fill_n(pixels + std::size_t(height - free_rows) * width, std::size_t(free_rows) * width, 0);
  std::vector<ImFont*> fonts;
  // Fonts point into it: it must not grow again, not even for the sizes joined later.
  joined.ConfigData.reserve(std::max(configs, joined_configs));
  int top = 0;
  for (auto& part : parts) {
    copy_rows(*part, pixels, top, width);
    const Placement at{static_cast<float>(part->TexWidth), static_cast<float>(part->TexHeight),
                       static_cast<float>(top), static_cast<float>(width),
                       static_cast<float>(height)};
    if (part.get() == parts.front().get()) {
      joined.TexUvWhitePixel = ImVec2(at.u(part->TexUvWhitePixel.x), at.v(part->TexUvWhitePixel.y));
      for (int n = 0; n <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++n) {
        const ImVec4 line = part->TexUvLines[n];
        joined.TexUvLines[n] = ImVec4(at.u(line.x), at.v(line.y), at.u(line.z), at.v(line.w));
      }
      joined.CustomRects = part->CustomRects;  // the first part lies at the top: rows unchanged
      joined.PackIdMouseCursors = part->PackIdMouseCursors;
      joined.PackIdLines = part->PackIdLines;
      joined.Flags = part->Flags;
      joined.FontBuilderIO = part->FontBuilderIO;
      joined.FontBuilderFlags = part->FontBuilderFlags;
    }
    move_fonts(*part, at, joined, fonts);
    top += part->TexHeight;
  }
  std::stable_sort(fonts.begin(), fonts.end(),
                   [](const ImFont* a, const ImFont* b) { return a->FontSize < b->FontSize; });
  for (ImFont* font : fonts) joined.Fonts.push_back(font);
  set_texture(joined, pixels, width, height);
}

}  // namespace

std::unique_ptr<ImFontAtlas> bake_pixel_font_atlas(float pixels_per_point, int parts, int last) {
  const PixelSizeRange range = pixel_font_sizes(pixels_per_point);
  const int all = range.last - range.first + 1;
  const int baked_last = last > 0 ? std::clamp(last, range.first, range.last) : range.last;
  const int count = baked_last - range.first + 1;
  parts = std::clamp(parts, 1, std::max(count, 1));
  // Sizes dealt out in turn, so every part gets small and large ones alike.
  std::vector<std::vector<int>> sizes(static_cast<std::size_t>(parts));
  for (int px = range.first; px <= baked_last; ++px) {
    sizes[static_cast<std::size_t>((px - range.first) % parts)].push_back(px);
  }
  const int width = texture_width(pixels_per_point);

  std::vector<std::unique_ptr<ImFontAtlas>> baked;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    baked.push_back(part_atlas(sizes[i], width, i == 0));
  {
    std::vector<std::jthread> bakers;
    for (std::size_t i = 1; i < baked.size(); ++i) {
      bakers.emplace_back([part = baked[i].get()] { bake_part(*part); });
    }
    bake_part(*baked[0]);
  }  // the bakers are joined here

  auto joined = std::make_unique<ImFontAtlas>();
  join_parts(baked, fallback_glyph_rows(pixels_per_point), all, *joined);
  return joined;
}

std::unique_ptr<ImFontAtlas> bake_pixel_font_part(const ImFontAtlas& atlas, int first, int last) {
  std::vector<int> sizes;
  for (int px = first; px <= last; ++px) sizes.push_back(px);
  auto part = part_atlas(sizes, atlas.TexWidth, false);
  bake_part(*part);
  return part;
}

void append_pixel_font_part(ImFontAtlas& atlas, ImFontAtlas& part) {
  const int width = atlas.TexWidth, old_height = atlas.TexHeight;
  const int height = old_height + part.TexHeight;
  auto* pixels = static_cast<unsigned char*>(IM_ALLOC(std::size_t(width) * height));
  std::memcpy(pixels, atlas.TexPixelsAlpha8, std::size_t(width) * old_height);
  copy_rows(part, pixels, old_height, width);
  IM_FREE(atlas.TexPixelsAlpha8);

  // What is there keeps its texels in the taller texture.
  const Placement same{static_cast<float>(width), static_cast<float>(old_height), 0.0f,
                       static_cast<float>(width), static_cast<float>(height)};
  for (ImFont* font : atlas.Fonts) {
    for (ImFontGlyph& glyph : font->Glyphs) {
      glyph.V0 = same.v(glyph.V0);
      glyph.V1 = same.v(glyph.V1);
    }
  }
  atlas.TexUvWhitePixel.y = same.v(atlas.TexUvWhitePixel.y);
  for (ImVec4& line : atlas.TexUvLines) {
    line.y = same.v(line.y);
    line.w = same.v(line.w);
  }

  std::vector<ImFont*> fonts;
  const Placement at{static_cast<float>(part.TexWidth), static_cast<float>(part.TexHeight),
                     static_cast<float>(old_height), static_cast<float>(width),
                     static_cast<float>(height)};
  move_fonts(part, at, atlas, fonts);
  for (ImFont* font : fonts) atlas.Fonts.push_back(font);
  set_texture(atlas, pixels, width, height);
}

int pixel_font_bake_parts() {
  // One: the bake runs beside GLFW's start and the GL driver's loading, which take longer than
  // it does on one core; on a busy machine every further part only takes a core from them.
  return 1;
}

}  // namespace vantori
