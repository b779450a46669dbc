// Straight-alpha pixels to premultiplied ones, and the draw data readied for premultiplied
// blending, without a display.
#include "platform/window/premultiplied_paint.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "support/headless_imgui.hpp"

namespace vantori {
namespace {

// One pixel in R, G, B, A byte order, before and after premultiply_pixels.
struct PixelCase {
  std::array<std::uint8_t, 4> straight;
  std::array<std::uint8_t, 4> premultiplied;
};

TEST(PremultiplyPixels, ColourTimesAlphaRoundedAlphaKept) {
  // In the last case 255 times 1/255 is 1, while 10/255 and 51/255 round down to 0.
  const PixelCase cases[] = {
      {{200, 100, 0, 255}, {200, 100, 0, 255}},  // opaque: unchanged
      {{200, 100, 7, 0}, {0, 0, 0, 0}},          // invisible: nothing left to add
      {{255, 255, 255, 128}, {128, 128, 128, 128}},
      {{200, 100, 1, 128}, {100, 50, 1, 128}},  // 100.39, 50.2, 0.502 rounded
      {{3, 255, 1, 85}, {1, 85, 0, 85}},        // 1.0, 85, 0.33
      {{255, 10, 51, 1}, {1, 0, 0, 1}},
  };
  // All cases go into one buffer and through one call, so each 4-byte pixel must be converted on
  // its own and left in its place.
  std::vector<std::uint8_t> pixels, want;
  for (const auto& c : cases) {
    pixels.insert(pixels.end(), c.straight.begin(), c.straight.end());
    want.insert(want.end(), c.premultiplied.begin(), c.premultiplied.end());
  }
  premultiply_pixels(pixels);
  EXPECT_EQ(pixels, want);
}

// Every one of the 65536 colour and alpha pairs is checked against round-to-nearest of c*a/255;
// for example c 1 and a 128 gives 0.502, which must come out 1. Only the red byte carries the
// colour here.
TEST(PremultiplyPixels, EveryColourAndAlphaRoundsToNearest) {
  std::vector<std::uint8_t> pixels;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c)
      pixels.insert(pixels.end(), {std::uint8_t(c), 0, 0, std::uint8_t(a)});
  }
  premultiply_pixels(pixels);
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c) {
      // Row a, column c, four bytes a pixel.
      const std::size_t i = (a * 256 + c) * 4;
      ASSERT_EQ(pixels[i], std::uint8_t(std::lround(c * a / 255.0))) << c << " " << a;
      ASSERT_EQ(pixels[i + 3], a);
    }
  }
}

// Builds draw data with an anti-aliased circle, whose outer fringe vertices have alpha 0 but keep
// their colour, an explicit render-state reset, a translucent rectangle and a second list from the
// foreground, then checks what prepare_premultiplied adds.
TEST(PrepareForPremultipliedBlending, EveryListAndEveryResetStartsWithTheBlendSwitch) {
  test::HeadlessImGui gui;
  gui.begin_frame();
  ImDrawList& list = *ImGui::GetWindowDrawList();
  list.AddCircleFilled(ImVec2(100, 100), 30, IM_COL32(220, 10, 10, 255));  // anti-aliased fringe
  list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  list.AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32(110, 110, 110, 40));
  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(5, 5), IM_COL32_WHITE);
  (void)gui.end_frame();
  ImDrawData& data = *ImGui::GetDrawData();
  ASSERT_GE(data.CmdListsCount, 2);

  std::vector<std::vector<ImDrawCmd>> before;
  int transparent_vertices = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& l = *data.CmdLists[n];
    before.emplace_back(l.CmdBuffer.begin(), l.CmdBuffer.end());
    for (const ImDrawVert& v : l.VtxBuffer) {
      // A vertex with zero alpha yet colour bits set would still add its colour under
      // premultiplied blending.
      if ((v.col & IM_COL32_A_MASK) == 0 && v.col != 0) ++transparent_vertices;
    }
  }
  ASSERT_GT(transparent_vertices, 0) << "no coloured fringe to clear";

  prepare_premultiplied(data);

  // The callback placed first in list 0 is the blend switch; it must differ from the reset marker.
  const ImDrawCallback blend = data.CmdLists[0]->CmdBuffer[0].UserCallback;
  ASSERT_NE(blend, nullptr);
  EXPECT_NE(blend, ImDrawCallback_ResetRenderState);
  int resets = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& l = *data.CmdLists[n];
    // The list's own commands in their order, each reset followed by the switch.
    std::vector<ImDrawCmd> expected;
    // Each list starts with a copy of its first command turned into the switch with no elements,
    // so it draws nothing and keeps its index offset.
    expected.push_back(before[n].front());
    expected.back().UserCallback = blend;
    expected.back().ElemCount = 0;
    for (const ImDrawCmd& cmd : before[n]) {
      expected.push_back(cmd);
      // A reset puts the backend's render state back, so the switch has to follow every reset
      // again.
      if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
        ++resets;
        expected.push_back(cmd);
        expected.back().UserCallback = blend;
        expected.back().ElemCount = 0;
      }
    }
    ASSERT_EQ(l.CmdBuffer.Size, int(expected.size())) << n;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(l.CmdBuffer[i].UserCallback, expected[i].UserCallback) << n << " " << i;
      EXPECT_EQ(l.CmdBuffer[i].ElemCount, expected[i].ElemCount) << n << " " << i;
      // Equal offsets show the inserted commands move no draw onto other indices.
      EXPECT_EQ(l.CmdBuffer[i].IdxOffset, expected[i].IdxOffset) << n << " " << i;
    }
    for (const ImDrawVert& v : l.VtxBuffer) {
      // After the pass every fully transparent vertex is all zero.
      if ((v.col & IM_COL32_A_MASK) == 0) {
        EXPECT_EQ(v.col, 0u);
      }
    }
  }
  EXPECT_EQ(resets, 1);
  // Translucent and opaque vertices are left as they are.
  bool kept = false;
  // The translucent rectangle went into the window's list, which this test takes to be the first.
  for (const ImDrawVert& v : data.CmdLists[0]->VtxBuffer)
    kept |= v.col == IM_COL32(110, 110, 110, 40);
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace vantori
