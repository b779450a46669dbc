// Where everything of the launcher screen goes for a window size: one pure function of the
// window rectangle, the background picture's aspect, the logo's size and the card height
// measured on the previous frame. Every length is a constant times the scale s. Pure; any thread.
#pragma once

#include <array>
#include <vector>

#include "ui/pixel_widgets.hpp"

namespace vantori {

struct LauncherScreenLayout {
  float s = 1.0F;   // ui_scale
  float fw = 2.0F;  // frame_width
  Rect screen;      // S, the whole window
  Rect uv;          // cover-fit of the background picture, also used by every glass panel
  Rect logo;
  float card_cx = 0.0F;  // centre of the card
  float card_cy = 0.0F;
  float card_inner_width = 0.0F;  // cw = 230·s
  float card_margin = 0.0F;       // p = 12·s
  float card_outer_width = 0.0F;  // ow = cw + 2p
  Rect card_content;  // (cx − cw/2, ct)–(cx + cw/2, ct + H): where the card's layout starts
  float card_room = 0.0F;  // from the logo's bottom to the bottom bar: the tallest box that fits
  Rect ad_box;
  Rect theme_toggle;
  Rect video_toggle;
  Rect bottom_bar;
  float bar_centre_y = 0.0F;
  std::array<Rect, 3> link_buttons;
  ImVec2 legal_anchor;  // right centre of the legal notice
};

// The texture rectangle that fills a window of aspect `window_aspect` with a picture of aspect
// `picture_aspect`, cutting equally on both sides of the long axis.
[[nodiscard]] Rect cover_fit_uv(float window_aspect, float picture_aspect);

[[nodiscard]] LauncherScreenLayout launcher_screen_layout(Rect screen, float frame_aspect,
                                                          ImVec2 logo_size, float card_height);

// The card's box for a measured content height mh: ow wide, max(mh, 300·s) high, centred on the
// card's centre.
[[nodiscard]] Rect card_box(const LauncherScreenLayout& layout, float measured_height);

// The ad box's inner rectangle: R shrunk by 3 frame widths on every side.
[[nodiscard]] Rect ad_inner(const LauncherScreenLayout& layout);

enum class ToggleIcon { Moon, Sun, Play, Pause };

// The filled squares of an 8 x 8 icon grid centred on a toggle button: cells of 3·s points
// (whole, at least 3), transparent cells left out.
[[nodiscard]] std::vector<FilledRect> toggle_icon_cells(ToggleIcon icon, Rect button, float s);

}  // namespace vantori
