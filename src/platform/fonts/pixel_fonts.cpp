#include "platform/fonts/pixel_fonts.hpp"

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "embedded/pixel_font_ttf.hpp"

namespace vantori {

namespace {

constexpr const char* k_name_prefix = "mono ";

}  // namespace

const ImWchar* pixel_font_ranges() {
  static const ImWchar ranges[] = {
      0x0020, 0x00FF,  // Basic Latin and Latin-1
      0x0104, 0x0105,  // A with ogonek
      0x0118, 0x0119,  // E with ogonek
      0x0141, 0x0142,  // L with stroke
      0x0150, 0x0151,  // O with double acute
      0x0170, 0x0171,  // U with double acute
      0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
      0x2030, 0x203A,  // per mille, primes, angle quotes
      0x20AC, 0x20AC,  // euro
      0x2190, 0x2195,  // arrows
      0,
  };
  return ranges;
}

int font_pixels(float points, float pixels_per_point, PixelRounding rounding) {
  const float pixels = points * pixels_per_point;
  const float whole = rounding == PixelRounding::Down ? std::floor(pixels) : std::round(pixels);
  return std::max(k_min_font_pixels, static_cast<int>(whole));
}

PixelSizeRange pixel_font_sizes(float pixels_per_point) {
  // The smallest text is 9 points at a scale of 0.8.
  return {font_pixels(7.0f, pixels_per_point),
          static_cast<int>(std::lround(k_max_font_pixels * pixels_per_point))};
}

void add_pixel_font(ImFontAtlas& atlas, int pixels) {
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Two-level coverage, and no hinting: the font's outlines are whole squares of its grid, so
  // each screen pixel is lit exactly when its centre lies in a lit grid pixel. The font has no
  // hinting program of its own, and FreeType's auto-hinter moves its edges by up to half a
  // pixel, widening some strokes and dropping others.
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_Monochrome |
                           ImGuiFreeTypeBuilderFlags_MonoHinting |
                           ImGuiFreeTypeBuilderFlags_NoHinting;
  const auto bytes = embedded::pixel_font_ttf();
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the bytes live in the program
  config.SizePixels = static_cast<float>(pixels);
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  std::snprintf(config.Name, sizeof config.Name, "%s%d", k_name_prefix, pixels);
  // ImGui only reads the data; its signature is older than const.
  atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()),
                             static_cast<int>(bytes.size()), config.SizePixels, &config,
                             pixel_font_ranges());
}

void add_pixel_fonts(ImFontAtlas& atlas, float pixels_per_point) {
  const PixelSizeRange sizes = pixel_font_sizes(pixels_per_point);
  for (int px = sizes.first; px <= sizes.last; ++px) add_pixel_font(atlas, px);
}

SizedFont pixel_font(float points, PixelRounding rounding) {
  ImGuiIO& io = ImGui::GetIO();
  const float scale = io.DisplayFramebufferScale.x > 0.0f ? io.DisplayFramebufferScale.x : 1.0f;
  const auto wanted = static_cast<float>(font_pixels(points, scale, rounding));
  ImFont* best = nullptr;
  float best_distance = 0.0f;
  for (ImFont* font : io.Fonts->Fonts) {
    if (font->ConfigData == nullptr ||
        std::strncmp(font->ConfigData->Name, k_name_prefix, std::strlen(k_name_prefix)) != 0) {
      continue;
    }
    const float distance = std::fabs(font->FontSize - wanted);
    if (best == nullptr || distance < best_distance) {
      best = font;
      best_distance = distance;
    }
  }
  if (best == nullptr) {
    return {ImGui::GetFont(), points};
  }
  return {best, best->FontSize / scale};
}

}  // namespace vantori
