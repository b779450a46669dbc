/*
 * Tests for the skin preview. skin_quads turns the body boxes from skin_boxes into projected faces
 * with texture coordinates and depths, ordered by depth. The quad count depends on the rotation
 * and on whether the picture is 64x64 or a legacy 64x32. draw_skin_view places these faces in a
 * 230-wide area. It paints them only when the shared skin belongs to the stored account's name,
 * and it turns the yaw while the area is dragged. SkinFixture holds the state the view reads and
 * writes, and gives it a white skin texture with a fixed draw id so the mesh can be picked out of
 * the draw list.
 */
#include "ui/skin_view.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/headless_gui.hpp"
#include "support/headless_imgui.hpp"

namespace vantori {
namespace {

using test::HeadlessImGui;

TEST(SkinQuads, VisibleFacesPerRotationAndPictureFormat) {
  struct Case {
    float yaw;
    float tw, th;
    std::size_t quads;
  };
  // The slim flag changes arm width but not the number of visible faces. A 64x32 picture always
  // yields fewer quads than a 64x64 one at the same rotation.
  for (auto c : {Case{0.0f, 64, 64, 24}, Case{0.0f, 64, 32, 14}, Case{0.45f, 64, 64, 36},
                 Case{0.45f, 64, 32, 21}, Case{2.4f, 64, 64, 36}})
    for (bool slim : {false, true})
      EXPECT_EQ(skin_quads(c.yaw, c.tw, c.th, slim).size(), c.quads)
          << "yaw " << c.yaw << ", " << c.tw << "x" << c.th << (slim ? ", slim" : "");
}

TEST(SkinQuads, HeadFrontCornerAtRotationZero) {
  const auto quads = skin_quads(0.0f, 64, 64, false);
  // The head's front is the face whose texture starts at texel (8, 8).
  const SkinQuad* front = nullptr;
  for (const auto& q : quads)
    if (q.u0 == 0.125f && q.v0 == 0.125f) front = &q;
  ASSERT_NE(front, nullptr);
  EXPECT_FLOAT_EQ(front->corners[0].x, -4.0f);
  EXPECT_NEAR(front->corners[0].y, 15.0254f, 1e-4);
  EXPECT_NEAR(front->corners[0].z, 6.7998f, 1e-4);
  EXPECT_NEAR(front->depth, 24.335f, 1e-3);
  EXPECT_FLOAT_EQ(front->u1, 0.25f);
  EXPECT_FLOAT_EQ(front->v1, 0.25f);
}

TEST(SkinQuads, SortedFarthestFirst) {
  for (float yaw : {0.0f, 0.45f, -1.3f, 3.0f}) {
    const auto quads = skin_quads(yaw, 64, 64, false);
    for (std::size_t i = 1; i < quads.size(); ++i)
      EXPECT_LE(quads[i - 1].depth, quads[i].depth) << "yaw " << yaw << " quad " << i;
  }
}

TEST(SkinBoxes, LegacyPicturesReuseTheRightLimbsAndSlimArmsAreThree) {
  const auto fresh = skin_boxes(false, false);
  const auto legacy = skin_boxes(false, true);
  EXPECT_EQ(fresh[3].uv, (std::array{32.0f, 48.0f}));
  EXPECT_EQ(fresh[5].uv, (std::array{16.0f, 48.0f}));
  EXPECT_EQ(legacy[3].uv, (std::array{40.0f, 16.0f}));
  EXPECT_EQ(legacy[5].uv, (std::array{0.0f, 16.0f}));
  const auto slim = skin_boxes(true, false);
  // Slim arms are 3 wide: the right arm spans x from -7 to -4 and the left arm from 4 to 7.
  EXPECT_EQ(slim[2].origin.x, -7.0f);
  EXPECT_EQ(slim[2].origin.x + slim[2].size.x, -4.0f);
  EXPECT_EQ(slim[3].origin.x, 4.0f);
  EXPECT_EQ(slim[3].origin.x + slim[3].size.x, 7.0f);
}

TEST(SkinQuads, LegacyPictureDrawsTheLeftArmWithTheRightArmsTexels) {
  // At rotation 0 the left arm's front (x 4..8) samples the right arm's front (44, 20)/64x32.
  const auto quads = skin_quads(0.0f, 64, 32, false);
  int left_arm_fronts = 0;
  for (const auto& q : quads)
    if (q.corners[0].x == 4.0f && q.corners[1].x == 8.0f && q.u0 == 44.0f / 64 &&
        q.v0 == 20.0f / 32)
      ++left_arm_fronts;
  EXPECT_EQ(left_arm_fronts, 1);
}

// A texture with a draw id, as an uploaded one has.
class DrawableTexture : public test::HeadlessTexture {
 public:
  using HeadlessTexture::HeadlessTexture;
  // The fixed id 77 is how skin_mesh finds the skin's quads among the glyphs and rectangles.
  std::uintptr_t draw_id() const override { return 77; }
};

struct SkinFixture {
  Settings settings;
  SharedHandle shared = std::make_shared<SharedState>();
  GuiHandle gui = std::make_shared<test::HeadlessGui>();
  std::string name_input, code_input;
  float yaw = 0.0f;
  bool options_open = false, popup_open = false;
  ComposedTexts composed_texts;

  // The drag test reads yaw back from the fixture afterwards, so the view's changes reach these
  // members.
  PanelFields fields() {
    return {settings, shared,       gui,        name_input,    code_input,
            yaw,      options_open, popup_open, composed_texts};
  }
  void give_skin(std::string name, std::uint32_t height) {
    // Every byte is 255, so the picture is opaque white, and the quads are checked only for their
    // shape and coordinates.
    RgbaImage picture{64, height, std::vector<std::uint8_t>(64 * height * 4, 255)};
    auto texture = std::make_shared<DrawableTexture>("skin", std::move(picture), TextureOptions{});
    shared->with_lock([&](SharedFields& s) {
      s.skin = SkinTexture{texture, std::move(name), false};
    });
  }
};

std::vector<test::DrawnQuad> skin_mesh(const std::vector<test::DrawnQuad>& quads) {
  std::vector<test::DrawnQuad> out;
  for (const auto& q : quads)
    if (q.texture == reinterpret_cast<ImTextureID>(77)) out.push_back(q);
  return out;
}

TEST(SkinView, PaintsTheStoredAccountsSkinAroundTheAreasCentre) {
  HeadlessImGui gui;
  SkinFixture f;
  f.settings.account = Account{OfflineAccount{"Steve"}};
  f.give_skin("Steve", 64);
  gui.begin_frame();
  draw_skin_view(f.fields(), 230, 4);
  // The view reserves a 230 × 144 item whatever it paints.
  EXPECT_EQ(ImGui::GetItemRectSize().y, 144.0f);
  EXPECT_EQ(ImGui::GetItemRectSize().x, 230.0f);
  const auto mesh = skin_mesh(gui.end_frame());
  ASSERT_EQ(mesh.size(), 24u);
  // Centre (115, 72); the head's front corner 0 at (cx - 16, cy - 60.10), corner 2 at (4, 7.155).
  bool found = false;
  for (const auto& q : mesh) {
    if (q.uv_min.x == 0.125f && q.uv_min.y == 0.125f) {
      found = true;
      EXPECT_NEAR(q.min.x, 115 - 16, 1e-3);
      EXPECT_NEAR(q.min.y, 72 - 60.1015f, 1e-3);
      EXPECT_NEAR(q.max.x, 115 + 16, 1e-3);
      // The head front's lower edge is 4 × (8 × 0.98384368 − 4 × 0.17902958) ≈ 28.62 above the
      // centre.
      EXPECT_NEAR(q.max.y, 72 - 4 * (8 * 0.98384368f - 4 * 0.17902958f), 1e-3);
      EXPECT_EQ(q.uv_max.x, 0.25f);
      EXPECT_EQ(q.color, IM_COL32_WHITE);
    }
  }
  EXPECT_TRUE(found);
}

TEST(SkinView, AnotherPlayersSkinOrNoneLeavesTheAreaEmpty) {
  HeadlessImGui gui;
  SkinFixture f;
  f.settings.account = Account{OfflineAccount{"Alex"}};
  for (bool with_skin : {false, true}) {
    // "alex" differs from the account's "Alex", so even with a skin stored nothing is painted.
    if (with_skin) f.give_skin("alex", 64);  // names compare byte for byte
    gui.io().MousePos = {100, 50};
    gui.begin_frame();
    draw_skin_view(f.fields(), 230, 4);
    EXPECT_EQ(ImGui::GetItemRectSize().y, 144.0f);
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    const auto quads = gui.end_frame();
    EXPECT_TRUE(skin_mesh(quads).empty());
    // With no figure painted, the grab cursor never appears.
    EXPECT_EQ(cursor, ImGuiMouseCursor_Arrow);
  }
}

TEST(SkinView, DraggingTurnsByPointsTimesTheRate) {
  HeadlessImGui gui;
  SkinFixture f;  // no account, no skin: the area can still be dragged
  auto step = [&](ImVec2 mouse, bool down) {
    gui.io().MousePos = mouse;
    gui.io().MouseDown[0] = down;
    gui.begin_frame();
    draw_skin_view(f.fields(), 230, 4);
    gui.end_frame();
  };
  step({50, 70}, false);
  step({50, 70}, true);
  for (float x = 60; x <= 150; x += 10) step({x, 70}, true);
  step({150, 70}, false);
  // The drag moves 100 points (from 50 to 150 in ten steps of 10). A yaw of 1.5 means 0.015 per
  // point.
  EXPECT_NEAR(f.yaw, 1.5f, 1e-4);
  step({10, 70}, false);  // moving without a press turns nothing
  EXPECT_NEAR(f.yaw, 1.5f, 1e-4);
}

TEST(SkinView, HoveringTheFigureShowsTheGrabCursor) {
  HeadlessImGui gui;
  SkinFixture f;
  f.settings.account = Account{OfflineAccount{"Steve"}};
  f.give_skin("Steve", 32);
  gui.io().MousePos = {100, 50};
  ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
  std::size_t mesh = 0;
  for (int i = 0; i < 2; ++i) {  // the window exists from the second frame on
    gui.begin_frame();
    draw_skin_view(f.fields(), 230, 4);
    cursor = ImGui::GetMouseCursor();
    mesh = skin_mesh(gui.end_frame()).size();
  }
  EXPECT_EQ(cursor, ImGuiMouseCursor_ResizeAll);  // the window shows its grab hand for it
  // A 64x32 picture at rotation 0 gives the same 14 quads as in the face-count table.
  EXPECT_EQ(mesh, 14u);
}

}  // namespace
}  // namespace vantori
