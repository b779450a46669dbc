// The real launcher under Xvfb: screenshots through VANTORI_SHOT with VANTORI_PREVIEW presets,
// checked at fixed pixels against the palette and the layout of a 960 x 600 window (scale 1,
// frame width 2), and kept in build/screens/ for anyone to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "images/decode_image.hpp"
#include "settings/settings_file.hpp"
#include "support/child_process.hpp"
#include "support/fixtures.hpp"
#include "support/window_harness.hpp"
#include "ui/palette.hpp"

namespace vantori {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel k_black_px{0, 0, 0, 255};

std::filesystem::path screens_dir() {
  return std::filesystem::path(VANTORI_BINARY_DIR) / "screens";
}

struct Shot {
  std::string name;           // file name in build/screens/, without ".png"
  std::string preview;        // VANTORI_PREVIEW
  std::string launcher_json;  // written before the start when not empty
};

// Every screenshot at once (each run waits 3 s for its picture): each launcher in a fresh HOME,
// all started together, then every picture read back.
std::map<std::string, RgbaImage> shoot_all(const std::vector<Shot>& shots) {
  std::filesystem::create_directories(screens_dir());
  std::vector<std::unique_ptr<test::TempDir>> homes;
  std::vector<std::unique_ptr<test::RunningChild>> children;
  for (const Shot& shot : shots) {
    homes.push_back(std::make_unique<test::TempDir>());
    const auto folder = homes.back()->path() / "Library/Application Support/VantoriLauncher";
    std::filesystem::create_directories(folder);
    if (!shot.launcher_json.empty()) std::ofstream(folder / "launcher.json") << shot.launcher_json;
    // Written in the run's own HOME and copied out after: the suite's tests run in processes
    // of their own, possibly at once, and each shoots every picture.
    const auto path = homes.back()->path() / "shot.png";
    children.push_back(std::make_unique<test::RunningChild>(
        std::vector<std::string>{VANTORI_LAUNCHER_PATH},
        std::map<std::string, std::optional<std::string>>{{"HOME", homes.back()->path().string()},
                                                          {"VANTORI_SHOT", path.string()},
                                                          {"VANTORI_PREVIEW", shot.preview}}));
  }
  std::map<std::string, RgbaImage> pictures;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(children[i]->wait(), 0) << shots[i].name << ": " << children[i]->output();
    const auto path = homes[i]->path() / "shot.png";
    const std::string bytes = test::read_file(path);
    std::error_code ignored;
    std::filesystem::copy_file(path, screens_dir() / (shots[i].name + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
    auto picture = decode_image(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (picture) pictures[shots[i].name] = std::move(*picture);
  }
  return pictures;
}

class LauncherScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::have_display()) return;
    Settings stored;
    stored.dark = false;
    stored.video = false;
    shots_ = shoot_all({
        {"sign-in", "still", ""},
        {"account", "still,account", ""},
        {"options", "still,options", ""},
        {"light", "still,light", ""},
        {"options-light", "still,options,light", ""},
        {"code", "still,account,code", ""},
        {"turn", "still,account,turn", ""},
        {"video", "", ""},
        {"stored-light", "", settings_to_json(stored)},
    });
  }
  static void TearDownTestSuite() { shots_.clear(); }

  // The picture of one run, 960 x 600.
  static const RgbaImage& picture(const std::string& name) {
    static const RgbaImage none;
    const auto it = shots_.find(name);
    EXPECT_NE(it, shots_.end()) << "no screenshot " << name << " in " << screens_dir();
    if (it == shots_.end()) return none;
    EXPECT_EQ(it->second.width, 960u);
    EXPECT_EQ(it->second.height, 600u);
    return it->second;
  }

  static inline std::map<std::string, RgbaImage> shots_;
};

Pixel px(const RgbaImage& image, int x, int y) {
  return test::pixel_at(image, std::uint32_t(x), std::uint32_t(y));
}

Pixel rgb(int r, int g, int b) {
  return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
}

#define EXPECT_PIXEL(image, x, y, want, tol)                                                    \
  EXPECT_TRUE(test::near_colour(px(image, x, y), want, tol))                                    \
      << "at (" << (x) << ", " << (y) << "): " << test::rgb_text(px(image, x, y)) << " wanted " \
      << test::rgb_text(want)

// What every screen has at 960 x 600: ad box, toggles, bottom bar and the card's left edge.
void expect_frame_of_the_screen(const RgbaImage& shot, bool dark, bool video) {
  // Ad box (704, 56)-(944, 216): black outline of 2 points.
  EXPECT_PIXEL(shot, 800, 56, k_black_px, 0);
  EXPECT_PIXEL(shot, 800, 215, k_black_px, 0);
  EXPECT_PIXEL(shot, 705, 130, k_black_px, 0);
  // Theme toggle (914, 16)-(944, 46), a Dark button; the icon's top row is transparent.
  EXPECT_PIXEL(shot, 929, 16, k_black_px, 0);
  if (dark) {
    EXPECT_PIXEL(shot, 929, 21, rgb(52, 52, 56), 2);
    EXPECT_PIXEL(shot, 921, 23, rgb(222, 222, 205), 2);  // moon
  } else {
    EXPECT_PIXEL(shot, 918, 20, rgb(255, 170, 0), 2);  // sun
  }
  // Video toggle (878, 16)-(908, 46): pause bars while it plays, the play triangle when not.
  EXPECT_PIXEL(shot, 893, 16, k_black_px, 0);
  if (video) {
    EXPECT_PIXEL(shot, 885, 24, rgb(255, 255, 255), 2);  // left pause bar, cell (1, 1)
  } else {
    EXPECT_PIXEL(shot, 888, 21, rgb(255, 255, 255), 2);  // play, cell (2, 0)
    EXPECT_PIXEL(shot, 885, 24, rgb(52, 52, 56), 2);
  }
  // Link buttons at x 8, 36 and 64, y 574 to 596: black outline, Dark light edge.
  for (int x : {8, 36, 64}) {
    EXPECT_PIXEL(shot, x, 585, k_black_px, 0);
    EXPECT_PIXEL(shot, x + 2, 585, rgb(80, 80, 86), 2);
  }
  // The card's box is 254 wide from x 113, centred on y 343.1, whatever its height.
  EXPECT_PIXEL(shot, 113, 343, k_black_px, 0);
  EXPECT_PIXEL(shot, 366, 343, k_black_px, 0);
  // Its light edge: white at alpha 40 over the glass in the dark theme, opaque in the light.
  if (!dark) {
    EXPECT_PIXEL(shot, 115, 343, rgb(255, 255, 255), 0);
  }
}

// Every screen with the theme and video setting it was shot with.
struct Screen {
  const char* shot;
  bool dark;
  bool video;
};

TEST_F(LauncherScreens, EveryScreenHasTheFrameOfItsSettings) {
  VANTORI_REQUIRE_DISPLAY();
  const Screen screens[] = {
      {"sign-in", true, false},  // the sign-in choices; the ad box shows the placeholder
      {"account", true, false},  // signed in
      {"options", true, false},        {"light", false, false},
      {"options-light", false, false}, {"code", true, false},  // event code entry
      {"turn", true, false},                                   // turned skin
      {"video", true, true},           // the video setting shows the pause icon
      {"stored-light", false, false},  // stored settings shown, not rewritten by the presets
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.shot);
    const auto& shot = picture(screen.shot);
    EXPECT_GT(shot.width, 0u);
    if (shot.width == 0) continue;
    expect_frame_of_the_screen(shot, screen.dark, screen.video);
  }
}

// The green "Listo" button and the RAM track somewhere in the card's column.
bool find_colour_in_card(const RgbaImage& shot, Pixel want, int& found_y) {
  for (int y = 120; y < 570; ++y) {
    if (test::near_colour(px(shot, 240, y), want, 1)) {
      found_y = y;
      return true;
    }
  }
  return false;
}

TEST_F(LauncherScreens, OptionsPageShowsListoBelowTheRamTrack) {
  VANTORI_REQUIRE_DISPLAY();
  struct Case {
    const char* shot;
    bool check_track;  // the RAM track's well (30, 30, 30), looked for in the dark theme
  };
  for (const Case& c : {Case{"options", true}, Case{"options-light", false}}) {
    SCOPED_TRACE(c.shot);
    const auto& shot = picture(c.shot);
    EXPECT_GT(shot.width, 0u);
    if (shot.width == 0) continue;
    int track_y = 0, listo_y = 0;
    // "Listo" in the Green look, below the track.
    EXPECT_TRUE(find_colour_in_card(shot, rgb(60, 133, 39), listo_y));
    if (c.check_track) {
      EXPECT_TRUE(find_colour_in_card(shot, rgb(30, 30, 30), track_y));
      EXPECT_GT(listo_y, track_y);
    }
  }
}

}  // namespace
}  // namespace vantori
