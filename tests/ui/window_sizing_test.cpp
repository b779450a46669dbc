// A frame that shows a hover text which just appeared or changed asks for one more, and only
// then: ImGui sizes the box from the previous frame's text.
#include "ui/window_sizing.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>

#include "support/headless_imgui.hpp"

namespace vantori {
namespace {

// One frame with the pointer resting at the same place, showing `tooltip` when given.
bool frame_settling(test::HeadlessImGui& gui, std::optional<std::string> tooltip) {
  gui.io().MousePos = {900, 30};
  gui.begin_frame();
  if (tooltip) ImGui::SetTooltip("%s", tooltip->c_str());
  const bool settling = window_sizes_settling();
  (void)gui.end_frame();
  return settling;
}

TEST(WindowSizing, NewOrChangedHoverTextAsksForOneMoreFrame) {
  test::HeadlessImGui gui;
  for (int i = 0; i < 3; ++i) (void)frame_settling(gui, std::nullopt);  // the first frames settle
  EXPECT_FALSE(frame_settling(gui, std::nullopt));
  EXPECT_TRUE(frame_settling(gui, "Pausar fondo")) << "appeared";
  EXPECT_FALSE(frame_settling(gui, "Pausar fondo"));
  EXPECT_FALSE(frame_settling(gui, "Pausar fondo"));
  EXPECT_TRUE(frame_settling(gui, "Reproducir fondo")) << "longer";
  EXPECT_FALSE(frame_settling(gui, "Reproducir fondo"));
  EXPECT_TRUE(frame_settling(gui, "Pausar fondo")) << "shorter";
  EXPECT_FALSE(frame_settling(gui, "Pausar fondo"));
  EXPECT_FALSE(frame_settling(gui, std::nullopt)) << "gone";
  EXPECT_TRUE(frame_settling(gui, "Modo claro")) << "back again";
  EXPECT_FALSE(frame_settling(gui, "Modo claro"));
}

TEST(WindowSizing, AStillScreenAsksForNothing) {
  test::HeadlessImGui gui;
  for (int i = 0; i < 3; ++i) (void)frame_settling(gui, std::nullopt);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(frame_settling(gui, std::nullopt));
}

}  // namespace
}  // namespace vantori
