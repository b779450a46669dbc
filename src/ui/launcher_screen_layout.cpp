/*
 * Computes every rectangle of the launcher screen from the window rectangle and a few
 * measurements, and turns the toggle icons' 8 x 8 character grids into coloured squares.
 * launcher_screen_layout fixes the card centre, logo, ad box, toggles and bottom bar. card_box and
 * ad_inner derive further boxes from that result, card_box once the card's content height is
 * measured. toggle_icon_cells looks up each grid through grid_of and each non-'.' key's colour
 * through cell_colour.
 */
#include "ui/launcher_screen_layout.hpp"

#include <algorithm>
#include <cmath>

namespace vantori {

namespace {

using Grid = std::array<const char*, 8>;

constexpr Grid k_moon = {"........", ".mmmmmm.", ".mcmmmm.", ".mmmmcm.",
                         ".mmcmmm.", ".mmmmmm.", ".mcmmcm.", "........"};
constexpr Grid k_sun = {"oooooooo", "oyyyyyyo", "oywwwwyo", "oywwwwyo",
                        "oywwwwyo", "oywwwwyo", "oyyyyyyo", "oooooooo"};
constexpr Grid k_play = {"..w.....", "..ww....", "..www...", "..wwww..",
                         "..wwww..", "..www...", "..ww....", "..w....."};
constexpr Grid k_pause = {"........", ".ww..ww.", ".ww..ww.", ".ww..ww.",
                          ".ww..ww.", ".ww..ww.", ".ww..ww.", "........"};

// Any Moon key but 'm' gets the second colour, and any Sun key but 'o' or 'y' the third; Play and
// Pause cells all take k_white.
Color32 cell_colour(ToggleIcon icon, char key) {
  switch (icon) {
    case ToggleIcon::Moon:
      return key == 'm' ? Color32{222, 222, 205} : Color32{160, 160, 145};
    case ToggleIcon::Sun:
      if (key == 'o') return {255, 170, 0};
      if (key == 'y') return {255, 221, 51};
      return {255, 250, 200};
    case ToggleIcon::Play:
    case ToggleIcon::Pause:
      break;
  }
  return k_white;
}

// Pause is the fall-through, so a value outside the four cases also gets its grid.
const Grid& grid_of(ToggleIcon icon) {
  switch (icon) {
    case ToggleIcon::Moon:
      return k_moon;
    case ToggleIcon::Sun:
      return k_sun;
    case ToggleIcon::Play:
      return k_play;
    case ToggleIcon::Pause:
      break;
  }
  return k_pause;
}

}  // namespace

Rect cover_fit_uv(float a, float f) {
  // The wider side is cut; for a=2, f=1.5 this keeps the full width and v from 0.125 to 0.875.
  if (a > f) return {{0.0F, (1.0F - f / a) / 2.0F}, {1.0F, (1.0F + f / a) / 2.0F}};
  return {{(1.0F - a / f) / 2.0F, 0.0F}, {(1.0F + a / f) / 2.0F, 1.0F}};
}

LauncherScreenLayout launcher_screen_layout(Rect screen, float frame_aspect, ImVec2 logo_size,
                                            float card_height) {
  LauncherScreenLayout l;
  const float sx0 = screen.min.x, sy0 = screen.min.y, sx1 = screen.max.x, sy1 = screen.max.y;
  const float w = screen.width(), h = screen.height();
  const float s = ui_scale(w, h);
  l.s = s;
  l.fw = frame_width(s);
  l.screen = screen;
  // A zero-height window counts as square, so no division by zero reaches cover_fit_uv.
  l.uv = cover_fit_uv(h > 0.0F ? w / h : 1.0F, frame_aspect);

  l.card_inner_width = 230.0F * s;
  l.card_margin = 12.0F * s;
  l.card_outer_width = l.card_inner_width + 2.0F * l.card_margin;
  l.card_cx = sx0 + w / 4.0F;

  const float lw = l.card_outer_width + 40.0F * s;
  // The logo keeps its aspect at width lw; a zero-width logo gets zero height instead of dividing
  // by zero.
  const float lh = logo_size.x > 0.0F ? lw * logo_size.y / logo_size.x : 0.0F;
  l.logo = {{l.card_cx - lw / 2.0F, sy0 + l.card_margin},
            {l.card_cx + lw / 2.0F, sy0 + l.card_margin + lh}};

  // Halfway between the logo's bottom and the bottom bar's top at sy1 − 30·s.
  l.card_cy = (l.logo.max.y + sy1 - 30.0F * s) / 2.0F;
  l.card_room = sy1 - 30.0F * s - l.logo.max.y;
  // card_height is the previous frame's, so the content starts where the card centred on card_cy
  // will begin; its height h only leaves room below.
  const float ct = l.card_cy - card_height / 2.0F + l.card_margin;
  l.card_content = {{l.card_cx - l.card_inner_width / 2.0F, ct},
                    {l.card_cx + l.card_inner_width / 2.0F, ct + h}};

  // A 240·s by 160·s box 16·s from the right edge, starting below the toggles, which end at 46·s.
  l.ad_box = {{sx1 - 16.0F * s - 240.0F * s, sy0 + 56.0F * s},
              {sx1 - 16.0F * s, sy0 + 56.0F * s + 160.0F * s}};
  l.theme_toggle = {{sx1 - 46.0F * s, sy0 + 16.0F * s}, {sx1 - 16.0F * s, sy0 + 46.0F * s}};
  l.video_toggle = {{sx1 - 82.0F * s, sy0 + 16.0F * s}, {sx1 - 52.0F * s, sy0 + 46.0F * s}};

  l.bottom_bar = {{sx0, sy1 - 30.0F * s}, {sx1, sy1}};
  l.bar_centre_y = sy1 - 15.0F * s;
  for (int i = 0; i < 3; ++i) {
    const float x = sx0 + 8.0F * s + static_cast<float>(i) * 28.0F * s;
    const float y = l.bar_centre_y - 11.0F * s;
    // Three 22·s squares at a 28·s pitch leave 6·s between them, centred on the bar.
    l.link_buttons[i] = {{x, y}, {x + 22.0F * s, y + 22.0F * s}};
  }
  l.legal_anchor = {sx1 - 10.0F * s, l.bar_centre_y};
  return l;
}

Rect card_box(const LauncherScreenLayout& l, float mh) {
  const float bh = std::max(mh, 300.0F * l.s);
  const float half_w = l.card_outer_width / 2.0F;
  return {{l.card_cx - half_w, l.card_cy - bh / 2.0F}, {l.card_cx + half_w, l.card_cy + bh / 2.0F}};
}

Rect ad_inner(const LauncherScreenLayout& l) {
  const float inset = 3.0F * l.fw;
  return {{l.ad_box.min.x + inset, l.ad_box.min.y + inset},
          {l.ad_box.max.x - inset, l.ad_box.max.y - inset}};
}

std::vector<FilledRect> toggle_icon_cells(ToggleIcon icon, Rect button, float s) {
  // Cells are whole points, at least 3: s = 1.4 gives round(4.2) = 4.
  const float px = std::max(3.0F, std::round(3.0F * s));
  const ImVec2 c = button.center();
  // Four cells up and left of the centre, so the 8-cell grid is centred on the button.
  const ImVec2 origin(c.x - 4.0F * px, c.y - 4.0F * px);
  std::vector<FilledRect> cells;
  const Grid& grid = grid_of(icon);
  for (int r = 0; r < 8; ++r) {
    for (int col = 0; col < 8; ++col) {
      const char key = grid[r][col];
      if (key == '.') continue;
      const ImVec2 at(origin.x + col * px, origin.y + r * px);
      cells.push_back({{at, {at.x + px, at.y + px}}, cell_colour(icon, key)});
    }
  }
  return cells;
}

}  // namespace vantori
