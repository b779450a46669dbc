/*
 * Builds the player's skin as a small 3D figure and paints it. skin_boxes gives six boxes, and
 * skin_quads unwraps each box into faces with layer_faces and turns them with rotate. It then
 * drops faces that point away from the viewer and sorts the rest farthest first with
 * total_order_key. paint_mesh writes the result as one textured mesh. On the GUI side,
 * draw_skin_view feeds the drag into skin_yaw and reads the skin from shared state under its lock
 * on every frame.
 */
#include "ui/skin_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "auth/skin_texture.hpp"
#include "platform/window/pointer.hpp"
#include "ui/color.hpp"
#include "ui/pixel_widgets.hpp"
#include "ui/visuals.hpp"

namespace vantori {

namespace {

// The fixed forward tilt of 0.18 radians, so the top of the head shows.
constexpr float k_tilt_cos = 0.98384368f;
constexpr float k_tilt_sin = 0.17902958f;
constexpr float k_turn_per_point = 0.015f;  // radians per point dragged
// The boxes span y 0 to 32 and rotate centres them at 16, so 36 leaves about 2 texels above and
// below for the tilt and the outer layer.
constexpr float k_view_height = 36.0f;      // in skin texels (px)

struct Face {
  std::array<Vec3, 4> corners;
  float u0, v0, u1, v1;  // in texels
};

// The six faces of a layer in the game's standard box unwrap.
std::array<Face, 6> layer_faces(const SkinBox& box, std::array<float, 2> uv, float g) {
  // g pushes every face outward: the outer layer passes its inflate, so 0.5 turns the head's x
  // range -4..4 into -4.5..4.5.
  const float x0 = box.origin.x - g, x1 = box.origin.x + box.size.x + g;
  const float y0 = box.origin.y - g, y1 = box.origin.y + box.size.y + g;
  const float z0 = box.origin.z - g, z1 = box.origin.z + box.size.z + g;
  const float w = box.size.x, h = box.size.y, d = box.size.z;
  const float u = uv[0], v = uv[1];
  // Front, back, left, right, top, bottom. The head's base layer (uv 0,0, every side 8) thus takes
  // its front from texels 8..16 across and 8..16 down.
  return {{
      {{{{x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}}},
       u + d,
       v + d,
       u + d + w,
       v + d + h},
      {{{{x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x1, y0, z0}}},
       u + 2 * d + w,
       v + d,
       u + 2 * d + 2 * w,
       v + d + h},
      {{{{x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}}}, u, v + d, u + d, v + d + h},
      {{{{x1, y1, z1}, {x1, y1, z0}, {x1, y0, z0}, {x1, y0, z1}}},
       u + d + w,
       v + d,
       u + 2 * d + w,
       v + d + h},
      {{{{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}}, u + d, v, u + d + w, v + d},
      {{{{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}}},
       u + d + w,
       v,
       u + d + 2 * w,
       v + d},
  }};
}

// Turns about the vertical axis by yaw, then tilts about the x axis. Subtracting 16 makes the
// figure turn about its middle.
Vec3 rotate(Vec3 p, float cos_yaw, float sin_yaw) {
  const float y = p.y - 16.0f;  // the figure's middle height is the centre
  const float x1 = p.x * cos_yaw + p.z * sin_yaw;
  const float z1 = p.z * cos_yaw - p.x * sin_yaw;
  return {x1, y * k_tilt_cos - z1 * k_tilt_sin, y * k_tilt_sin + z1 * k_tilt_cos};
}

// A key whose unsigned order is the total order of 32-bit floats.
std::uint32_t total_order_key(float f) {
  // Negative floats get every bit flipped, so more negative values sort lower. Other floats get
  // the sign bit set, so they sort above all negatives; -1.0f gives 0x407FFFFF and 1.0f gives
  // 0xBF800000.
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// One reservation covers all quads under the skin texture. Each quad takes 4 vertices and the
// triangles 0-1-2 and 0-2-3, indexed from the vertex count before its writes.
void paint_mesh(ImDrawList& painter, ImTextureID texture, const std::vector<SkinQuad>& quads,
                ImVec2 centre, float px) {
  if (quads.empty()) return;
  painter.PushTextureID(texture);
  painter.PrimReserve(int(quads.size()) * 6, int(quads.size()) * 4);
  const ImU32 white = to_imgui(k_white);
  for (const SkinQuad& q : quads) {
    const auto base = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
    const ImVec2 uv[4] = {{q.u0, q.v0}, {q.u1, q.v0}, {q.u1, q.v1}, {q.u0, q.v1}};
    for (int i = 0; i < 4; ++i) {
      const Vec3& c = q.corners[std::size_t(i)];
      // Model y grows upward and screen y downward, hence the minus.
      painter.PrimWriteVtx({centre.x + c.x * px, centre.y - c.y * px}, uv[i], white);
    }
    for (int i : {0, 1, 2, 0, 2, 3}) painter.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
  }
  painter.PopTextureID();
}

}  // namespace

// Arms are a wide, and the right arm starts at -4-a so it meets the body's side. Legacy pictures
// make the left limbs reuse the right limbs' texels.
std::array<SkinBox, 6> skin_boxes(bool slim, bool legacy) {
  const float a = slim ? 3.0f : 4.0f;
  const std::array<float, 2> left_arm =
      legacy ? std::array{40.0f, 16.0f} : std::array{32.0f, 48.0f};
  const std::array<float, 2> left_leg = legacy ? std::array{0.0f, 16.0f} : std::array{16.0f, 48.0f};
  return {{
      {{0, 0}, {32, 0}, 0.5f, {-4, 24, -4}, {8, 8, 8}},
      {{16, 16}, {16, 32}, 0.25f, {-4, 12, -2}, {8, 12, 4}},
      {{40, 16}, {40, 32}, 0.25f, {-4 - a, 12, -2}, {a, 12, 4}},
      {left_arm, {48, 48}, 0.25f, {4, 12, -2}, {a, 12, 4}},
      {{0, 16}, {0, 32}, 0.25f, {-4, 0, -2}, {4, 12, 4}},
      {left_leg, {0, 48}, 0.25f, {0, 0, -2}, {4, 12, 4}},
  }};
}

std::vector<SkinQuad> skin_quads(float yaw, float tw, float th, bool slim) {
  const bool legacy = tw == 2 * th;
  const float cos_yaw = std::cos(yaw), sin_yaw = std::sin(yaw);
  std::vector<SkinQuad> quads;
  // At most three faces of a box can face the viewer: 6 boxes × 2 layers × 3.
  quads.reserve(36);
  const auto boxes = skin_boxes(slim, legacy);
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const SkinBox& box = boxes[b];
    const bool head = b == 0;
    const int layers = !legacy || head ? 2 : 1;
    for (int layer = 0; layer < layers; ++layer) {
      const auto faces = layer == 0 ? layer_faces(box, box.uv, 0.0f)
                                    : layer_faces(box, box.overlay_uv, box.overlay_inflate);
      for (const Face& face : faces) {
        SkinQuad q;
        for (std::size_t i = 0; i < 4; ++i)
          q.corners[i] = rotate(face.corners[i], cos_yaw, sin_yaw);
        const Vec3 &a = q.corners[0], &bq = q.corners[1], &c = q.corners[2];
        // A face turned to the viewer runs clockwise on screen and gives a negative value. Without
        // the tilt, the head's front at yaw 0 gives 8·(-8) = -64, while its back, listed the other
        // way round, gives +64.
        const float cross = (bq.x - a.x) * (c.y - a.y) - (bq.y - a.y) * (c.x - a.x);
        if (!(cross < 0.0f)) continue;  // turned away or edge-on
        q.depth = q.corners[0].z + q.corners[1].z + q.corners[2].z + q.corners[3].z;
        q.u0 = face.u0 / tw;
        q.u1 = face.u1 / tw;
        q.v0 = face.v0 / th;
        q.v1 = face.v1 / th;
        quads.push_back(q);
      }
    }
  }
  // Farthest first, so nearer faces are painted over them; ties keep their build order.
  std::stable_sort(quads.begin(), quads.end(), [](const SkinQuad& l, const SkinQuad& r) {
    return total_order_key(l.depth) < total_order_key(r.depth);
  });
  return quads;
}

void draw_skin_view(PanelFields app, float width, float px) {
  ImGui::InvisibleButton("skin_view", ImVec2(width, k_view_height * px));
  const bool hovered = ImGui::IsItemHovered();
  if (ImGui::IsItemActive()) app.skin_yaw += ImGui::GetIO().MouseDelta.x * k_turn_per_point;
  const ImVec2 centre{(ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                      (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};

  const std::optional<SkinTexture> skin =
      app.shared->with_lock([](SharedFields& s) { return s.skin; });
  // A missing skin, or a skin for another name, returns before painting and before the hover text.
  if (!skin || !skin->texture || !app.settings.account ||
      skin->name != account_name(*app.settings.account))
    return;

  const auto tw = float(skin->texture->width()), th = float(skin->texture->height());
  const ImTextureID texture = texture_id(*skin->texture);
  if (tw > 0 && th > 0 && texture != nullptr)
    paint_mesh(*ImGui::GetWindowDrawList(), texture, skin_quads(app.skin_yaw, tw, th, skin->slim),
               centre, px);
  if (hovered) {
    show_grab();
    hover_text("Arrastra para girar");
  }
}

}  // namespace vantori
