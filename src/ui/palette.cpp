/*
 * Builds the theme palette by copying the dark or light colour set, written with straight alpha,
 * and premultiplying its colours for the painter's blend.
 */
#include "ui/palette.hpp"

#include <initializer_list>

namespace vantori {

namespace {

// The themes as designed, with straight alpha.
constexpr Palette k_dark{true,           {12, 12, 14, 150},    {255, 255, 255, 40},
                         {0, 0, 0, 120}, {255, 255, 255, 255}, {170, 170, 170, 255},
                         {0, 0, 0, 110}, {255, 85, 85, 255}};
constexpr Palette k_light{false,
                          {198, 198, 198, 225},
                          {255, 255, 255, 255},
                          {85, 85, 85, 255},
                          {63, 63, 63, 255},
                          {90, 90, 90, 255},
                          {255, 255, 255, 30},
                          {170, 0, 0, 255}};

}  // namespace

Palette make_palette(bool dark) {
  Palette p = dark ? k_dark : k_light;
  // All seven colours go through premultiply; only is_dark is copied as it stands.
  for (Color32* c :
       {&p.card_fill, &p.highlight, &p.shade, &p.text, &p.text_dim, &p.accent, &p.error})
    *c = premultiply(*c);
  return p;
}

}  // namespace vantori
