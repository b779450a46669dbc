// The launcher screen in real windows at the scales 0.8, 1.0 and 1.6 (768 x 480, 960 x 600,
// 1536 x 960; the test window has no minimum size): frames are whole pixels of pure colour, and
// the pictures are kept in build/screens/ to look at, with every screen at the smallest, the
// first and a large window size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/launcher_app.hpp"
#include "main/screenshot_mode.hpp"
#include "state/config.hpp"
#include "state/shared_state.hpp"
#include "support/fixtures.hpp"
#include "support/refusing_servers.hpp"
#include "support/window_harness.hpp"
#include "ui/launcher_screen_layout.hpp"
#include "ui/palette.hpp"

namespace vantori {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Rows (or columns) of pure black met walking from `from` in steps of `step`, in a run.
int black_run(const RgbaImage& shot, int x, int y, int dx, int dy) {
  int n = 0;
  while (test::near_colour(test::pixel_at(shot, std::uint32_t(x), std::uint32_t(y)), {0, 0, 0, 255},
                           0)) {
    ++n;
    x += dx;
    y += dy;
  }
  return n;
}

class LauncherScales : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LauncherScales, PixelFramesAreCrispAtEveryScale) {
  VANTORI_REQUIRE_DISPLAY();
  const auto [width, height] = GetParam();
  test::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("VANTORI_PREVIEW", "still,options", 1);
  unsetenv("VANTORI_SHOT");
  set_config(test::refusing_servers());

  std::unique_ptr<LauncherApp> app;
  test::TestWindow window;
  window.width = width;
  window.height = height;
  window.on_create = [&](CreationContext& context) {
    app = std::make_unique<LauncherApp>(context.gui, false);
  };
  auto shot = test::capture_window(
      window, [&](FrameContext& frame, int) { app->update_frame(frame); }, 6);
  app.reset();
  set_config(default_config());
  unsetenv("VANTORI_PREVIEW");
  ASSERT_TRUE(shot.has_value()) << shot.error();

  const auto l = launcher_screen_layout({{0, 0}, {float(width), float(height)}}, 1672.0F / 941.0F,
                                        {900, 319}, 300.0F);
  char name[64];
  std::snprintf(name, sizeof name, "scale-%.1f.png", l.s);
  const auto dir = std::filesystem::path(VANTORI_BINARY_DIR) / "screens";
  std::filesystem::create_directories(dir);
  (void)write_image_file(dir / name, *shot);

  // The outlines of the ad box and the theme toggle are fw pixels of pure black (a fractional
  // edge may take one pixel more or less), with no half-tone rows beside them.
  const int fw = static_cast<int>(l.fw);
  struct Edge {
    const char* what;
    int x, y, dx, dy;
  };
  const Edge edges[] = {
      {"ad box top", int(l.ad_box.center().x), int(std::ceil(l.ad_box.min.y - 0.5F)), 0, 1},
      {"ad box left", int(std::ceil(l.ad_box.min.x - 0.5F)), int(l.ad_box.center().y), 1, 0},
      {"theme toggle top", int(l.theme_toggle.center().x) + 1,
       int(std::ceil(l.theme_toggle.min.y - 0.5F)), 0, 1},
      {"link button left", int(std::ceil(l.link_buttons[0].min.x - 0.5F)),
       int(l.link_buttons[0].center().y), 1, 0},
  };
  for (const auto& e : edges) {
    const int run = black_run(*shot, e.x, e.y, e.dx, e.dy);
    EXPECT_GE(run, fw - 1) << e.what << " at scale " << l.s;
    EXPECT_LE(run, fw + 1) << e.what << " at scale " << l.s;
  }
}

// What a screen shows besides its preset: the worker's messages, a sign-in prompt, mods.
struct ScreenState {
  bool busy = false;
  std::string status;
  float progress = 0;
  std::optional<std::string> error;
  std::optional<DeviceCodePrompt> prompt;
  bool mods = false;
};

void show(SharedState& shared, const ScreenState& state) {
  shared.with_lock([&](SharedFields& f) {
    f.busy = state.busy;
    f.status_text = state.status;
    f.progress = state.progress;
    f.error_text = state.error;
    f.sign_in_prompt = state.prompt;
    if (state.mods) {
      f.optional_mods["mods/mapa.pw.toml"] = {"Mapa del mundo", "Un mapa en la esquina", true};
      f.optional_mods["mods/sombras.pw.toml"] = {"Sombras suaves", "", false};
    }
  });
}

// The top row of the card's first line of text (in `colour`) and the top row of its first glyph,
// a capital: an accent of that line rises above the capital.
std::pair<int, int> first_line_tops(const RgbaImage& shot, Pixel colour) {
  const float w = float(shot.width), h = float(shot.height);
  const float s = ui_scale(w, h);
  const auto x0 = std::uint32_t(w / 4 - 115.0F * s), x1 = std::uint32_t(w / 4 + 115.0F * s);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lit;
  for (std::uint32_t y = 0; y < shot.height; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      if (test::near_colour(test::pixel_at(shot, x, y), colour, 0)) lit.push_back({x, y});
    }
  }
  if (lit.empty()) return {-1, -1};
  const std::uint32_t top = lit.front().second;
  const auto line_end = top + std::uint32_t(18.0F * s);
  std::uint32_t left = x1, capital_top = 0;
  for (const auto& [x, y] : lit) {
    if (y < line_end && x < left) {
      left = x;
      capital_top = y;
    }
  }
  return {int(top), int(capital_top)};
}

// Every screen in three window sizes, written to build/screens/<screen>-<w>x<h>.png: the
// pictures to read the texts in. Each shows the legal notice in its light grey.
TEST(LauncherScreenSizes, EveryScreenIsShotAtTheSmallestTheFirstAndALargeSize) {
  VANTORI_REQUIRE_DISPLAY();
  struct Screen {
    const char* name;
    const char* preview;
    ScreenState state;
  };
  const DeviceCodePrompt prompt{"VNTR-2026", "https://www.microsoft.com/link"};
  // busy, status line, progress, error line, sign-in prompt, optional mods
  const Screen screens[] = {
      {"sign-in", "still", {false, "", 0, std::nullopt, std::nullopt, false}},
      {"sign-in-failed",
       "still",
       {false, "Esperando el código...", 0, "Microsoft: el código ha caducado", std::nullopt,
        false}},
      {"prompt", "still", {true, "", 0, std::nullopt, prompt, false}},
      {"accents",
       "still",
       {true, "Año: ÑANDÚ está en la sesión, código válido", 0.5F,
        "ÁÀÂÃÄÅ ÉÈÊË ÍÌÎÏ ÓÒÔÕÖ ÚÙÛÜ ÑÝ áàâãäå éèêë íìîï óòôõö úùûü ñýÿ", std::nullopt, false}},
      {"account", "still,account", {false, "", 0, std::nullopt, std::nullopt, false}},
      {"busy",
       "still,account",
       {true, "Descargando Minecraft (1234/5678)", 0.4F, std::nullopt, std::nullopt, false}},
      {"code", "still,account,code", {false, "", 0, std::nullopt, std::nullopt, false}},
      {"options", "still,options", {false, "", 0, std::nullopt, std::nullopt, true}},
      {"light", "still,light", {false, "", 0, std::nullopt, std::nullopt, false}},
      {"account-light", "still,account,light", {false, "", 0, std::nullopt, std::nullopt, false}},
      {"options-light", "still,options,light", {false, "", 0, std::nullopt, std::nullopt, true}},
  };
  const std::pair<int, int> sizes[] = {{860, 540}, {960, 600}, {1536, 960}};
  const auto dir = std::filesystem::path(VANTORI_BINARY_DIR) / "screens";
  std::filesystem::create_directories(dir);
  set_config(test::refusing_servers());
  unsetenv("VANTORI_SHOT");
  for (const Screen& screen : screens) {
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(std::string(screen.name) + " " + std::to_string(width));
      test::TempDir home;
      setenv("HOME", home.path().c_str(), 1);
      setenv("VANTORI_PREVIEW", screen.preview, 1);
      std::unique_ptr<LauncherApp> app;
      test::TestWindow window;
      window.width = width;
      window.height = height;
      window.on_create = [&](CreationContext& context) {
        app = std::make_unique<LauncherApp>(context.gui, false);
      };
      auto shot = test::capture_window(
          window,
          [&](FrameContext& frame, int) {
            show(*app->shared, screen.state);
            app->update_frame(frame);
          },
          6);
      app.reset();
      ASSERT_TRUE(shot.has_value()) << shot.error();
      EXPECT_EQ(shot->width, std::uint32_t(width));
      const std::string name =
          std::string(screen.name) + "-" + std::to_string(width) + "x" + std::to_string(height);
      (void)write_image_file(dir / (name + ".png"), *shot);
      // "Inicia sesión para jugar" opens the card: its accent is not cut by the card's edge.
      if (std::string_view(screen.name) == "sign-in") {
        const Color32 dim = make_palette(true).text_dim;
        const auto [top, capital_top] = first_line_tops(*shot, {dim.r, dim.g, dim.b, 255});
        EXPECT_LT(top, capital_top) << "the accent of the first line is cut";
      }
      // The legal notice sits right of the link buttons in the bottom bar.
      int notice = 0;
      for (std::uint32_t y = shot->height - 30 * height / 600; y < shot->height; ++y) {
        for (std::uint32_t x = shot->width / 3; x < shot->width; ++x) {
          if (test::near_colour(test::pixel_at(*shot, x, y), {220, 220, 220, 255}, 0)) ++notice;
        }
      }
      EXPECT_GT(notice, 100);
    }
  }
  set_config(default_config());
  unsetenv("VANTORI_PREVIEW");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LauncherScales,
                         ::testing::Values(std::pair{768, 480}, std::pair{960, 600},
                                           std::pair{1536, 960}));

}  // namespace
}  // namespace vantori
