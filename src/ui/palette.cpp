#include "ui/palette.hpp"

namespace vantori {

Palette make_palette(bool dark) {
  // Defined with straight alpha, premultiplied here.
  if (dark) {
    return {
        .is_dark = true,
        .card_fill = premultiply({12, 12, 14, 150}),
        .highlight = premultiply({255, 255, 255, 40}),
        .shade = premultiply({0, 0, 0, 120}),
        .text = premultiply({255, 255, 255, 255}),
        .text_dim = premultiply({170, 170, 170, 255}),
        .accent = premultiply({0, 0, 0, 110}),
        .error = premultiply({255, 85, 85, 255}),
    };
  }
  return {
      .is_dark = false,
      .card_fill = premultiply({198, 198, 198, 225}),
      .highlight = premultiply({255, 255, 255, 255}),
      .shade = premultiply({85, 85, 85, 255}),
      .text = premultiply({63, 63, 63, 255}),
      .text_dim = premultiply({90, 90, 90, 255}),
      .accent = premultiply({255, 255, 255, 30}),
      .error = premultiply({170, 0, 0, 255}),
  };
}

}  // namespace vantori
