// Painting with premultiplied alpha: every colour the window blends, from vertices and from
// textures, is premultiplied, and the painter blends with (one, one minus source alpha).
// GUI thread, except `premultiply_pixels`, which any thread may call on its own pixels.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>

namespace vantori {

// Straight-alpha RGBA bytes to premultiplied ones, in place: each colour byte times alpha / 255,
// rounded, on the bytes as stored, so a picture composites exactly as with straight blending.
void premultiply_pixels(std::span<std::uint8_t> rgba);

// Readies a frame's draw data for the OpenGL backend: every draw list starts by switching to
// premultiplied blending (again after each render-state reset, which restores the backend's
// straight blending), and vertices of alpha 0, which ImGui gives full colour at
// anti-aliased edges, are made fully transparent.
void prepare_premultiplied(ImDrawData& draw_data);

}  // namespace vantori
