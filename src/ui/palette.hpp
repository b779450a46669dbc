// The theme's colours, built anew every frame from the `dark` setting. GUI thread (a plain value).
#pragma once

#include "ui/color.hpp"

namespace vantori {

// Every colour is premultiplied: the painter blends with (one, one minus source alpha).
struct Palette {
  bool is_dark = true;  // text shadows exist only in the dark theme
  Color32 card_fill;    // tint of the glass card and panels
  Color32 highlight;    // light edge of pixel frames
  Color32 shade;        // dark edge of pixel frames
  Color32 text;         // primary text
  Color32 text_dim;     // secondary text (status line)
  Color32 accent;       // veil over the whole background picture
  Color32 error;        // error texts
};

[[nodiscard]] Palette make_palette(bool dark);

}  // namespace vantori
