// Server texts with characters the pixel font lacks, in a real window: the window bakes their
// glyphs between frames and uploads them, and the next frames draw them exactly as baked. The
// picture is kept in build/screens/fallback-glyphs.png to look at.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/screenshot_mode.hpp"
#include "platform/fonts/fallback_glyphs.hpp"
#include "platform/fonts/pixel_fonts.hpp"
#include "support/window_harness.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {
namespace {

constexpr std::string_view k_event = "Летний ивент Θέρος 🎉 Ñandú";

struct Line {
  float points;
  std::string_view text;
};
const Line k_lines[] = {
    {9, "Летний ивент Θέρος 🎉 Ñandú · łőšœ"},
    {12, "Летний ивент Θέρος 🎉 Ñandú · łőšœ"},
    {16, "Летний ивент Θέρος 🎉 Ñandú · łőšœ"},
    {26, "Жёлтый ŁÓDŹ Ωμέγα 🎮🙂 sesión"},
};

// A glyph as the window drew it: where on screen, and its baked texels.
struct DrawnGlyph {
  ImVec2 at;  // top-left pixel on screen
  int width = 0, height = 0;
  std::vector<bool> lit;
};

TEST(FallbackGlyphsShot, ServerTextsReadInARealWindow) {
  VANTORI_REQUIRE_DISPLAY();
  constexpr int k_settle = 5;  // the first frame asks for the glyphs, the next ones have them
  std::optional<DrawnGlyph> zhe;
  bool all_baked = false;
  const auto shot = test::capture_window(
      {.width = 960, .height = 600, .clear = {0.05f, 0.05f, 0.08f, 1.0f}},
      [&](FrameContext& frame, int number) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(frame.width, frame.height));
        ImGui::Begin("texts", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        float y = 20;
        all_baked = true;
        for (const Line& line : k_lines) {
          const SizedFont font = pixel_font(line.points);
          paint_text(painter, font, ImVec2(20, y), Color32{255, 255, 255, 255}, line.text);
          std::string scratch;
          const std::string_view shown = atlas_text(font.font, line.text, scratch);
          for (const char* s = shown.data(); s < shown.data() + shown.size();) {
            unsigned int c = 0;
            s += ImTextCharFromUtf8(&c, s, shown.data() + shown.size());
            if (font.font->FindGlyphNoFallback(ImWchar(c)) == nullptr) all_baked = false;
          }
          y += line.points * 2 + 10;  // whole pixels: the text is not moved by snapping
        }
        // The event button as the launcher screen draws it, at scale 1.
        const float s = ui_scale(frame.width, frame.height);
        (void)free_button("event", {{20, 220}, {234, 254}}, k_event, ButtonLook::Green, true, s);

        // "Ж" of the 26-point line, the first character, after one frame to bake.
        if (number == k_settle - 1) {
          const SizedFont font = pixel_font(26);
          const ImFontGlyph* g = font.font->FindGlyphNoFallback(u'Ж');
          const FallbackGlyphs* baked = FallbackGlyphs::installed();
          if (g != nullptr && baked != nullptr) {
            const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
            DrawnGlyph d{ImVec2(20 + g->X0, y - (26 * 2 + 10) + g->Y0),
                         int(g->X1 - g->X0),
                         int(g->Y1 - g->Y0),
                         {}};
            const int u = int(std::lround(g->U0 * atlas.TexWidth));
            const int v = int(std::lround(g->V0 * atlas.TexHeight));
            for (int row = 0; row < d.height; ++row)
              for (int col = 0; col < d.width; ++col)
                d.lit.push_back(baked->texel(u + col, v + row) == 255);
            zhe = d;
          }
        }
        ImGui::End();
      },
      k_settle);
  ASSERT_TRUE(shot.has_value()) << shot.error();
  const auto folder = std::filesystem::path(VANTORI_BINARY_DIR) / "screens";
  std::filesystem::create_directories(folder);
  (void)write_image_file(folder / "fallback-glyphs.png", *shot);

  EXPECT_TRUE(all_baked) << "some characters still have no glyph";
  ASSERT_TRUE(zhe.has_value()) << "Ж was not baked";
  ASSERT_GT(zhe->width, 0);
  int lit = 0;
  for (int row = 0; row < zhe->height; ++row) {
    for (int col = 0; col < zhe->width; ++col) {
      const auto px =
          test::pixel_at(*shot, std::uint32_t(zhe->at.x + col), std::uint32_t(zhe->at.y + row));
      const bool white = px[0] > 128 && px[1] > 128 && px[2] > 128;
      EXPECT_EQ(white, zhe->lit[std::size_t(row * zhe->width + col)])
          << "Ж at (" << col << ", " << row << ")";
      lit += white;
    }
  }
  EXPECT_GT(lit, 20);
}

}  // namespace
}  // namespace vantori
