// The player's skin as a small 3D figure that turns when dragged: six textured boxes and their
// outer layer, rotated, culled, sorted by depth and painted back to front as one mesh.
// The quad building is pure (any thread); draw_skin_view is GUI thread only.
#pragma once

#include <array>
#include <vector>

#include "ui/panel_fields.hpp"

namespace vantori {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// One box of the player model, in texels of a 64-wide skin: x to the viewer's right, y up from
// the soles, z towards the viewer.
struct SkinBox {
  std::array<float, 2> uv;          // base-layer unwrap in the picture
  std::array<float, 2> overlay_uv;  // outer-layer unwrap
  float overlay_inflate = 0;        // how far the outer layer stands out on every side
  Vec3 origin;                      // lowest corner
  Vec3 size;                        // width, height, depth
};

// A face that survived culling: rotated corners, depth key (larger is nearer) and its texture
// rectangle in normalised coordinates.
struct SkinQuad {
  std::array<Vec3, 4> corners;
  float depth = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// Head, body, right arm, left arm, right leg, left leg. `slim` makes the arms 3 wide; a legacy
// (64 x 32) picture reuses the right limbs' texels for the left ones.
[[nodiscard]] std::array<SkinBox, 6> skin_boxes(bool slim, bool legacy);

// The visible faces of the figure turned by `yaw` radians for a picture of tw x th pixels,
// farthest first.
[[nodiscard]] std::vector<SkinQuad> skin_quads(float yaw, float tw, float th, bool slim);

// Reserves `width` x 36·px points with drag sense, turns skin_yaw by the drag and paints the
// stored account's skin, when the lookup has delivered it. px = round(4·ui_scale).
void draw_skin_view(PanelFields app, float width, float px);

}  // namespace vantori
