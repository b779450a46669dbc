// The real launcher driven with xdotool under Xvfb: the toggles and the options page's RAM
// slider and "Listo", each change checked in launcher.json the moment it is made.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "images/decode_image.hpp"
#include "play_panel_driver.hpp"
#include "support/child_process.hpp"
#include "support/fixtures.hpp"
#include "support/window_harness.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string run_tool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool have_xdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// One launcher in its own HOME, found on screen by its title.
class Launcher {
 public:
  explicit Launcher(const std::string& preview)
      : folder_(home_.path() / "Library/Application Support/VantoriLauncher"),
        child_({VANTORI_LAUNCHER_PATH}, {{"HOME", home_.path().string()},
                                         {"VANTORI_PREVIEW", preview},
                                         {"VANTORI_SHOT", std::nullopt}}) {
    const auto until = Clock::now() + 20s;
    while (window_.empty() && Clock::now() < until) {
      window_ =
          run_tool("xdotool search --onlyvisible --name 'Vantori Launcher v0.0.3' | head -n1");
      if (window_.empty()) std::this_thread::sleep_for(100ms);
    }
    // Ready once the screen is painted (the ad box's outline is there) and the card's height
    // has settled over the first frames.
    while (!window_.empty() && Clock::now() < until) {
      const RgbaImage shot = grab();
      if (test::near_colour(test::pixel_at(shot, 705, 130), {0, 0, 0, 255}, 0) &&
          test::near_colour(test::pixel_at(shot, 929, 16), {0, 0, 0, 255}, 0))
        break;
      std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(300ms);
  }
  ~Launcher() { close(); }

  [[nodiscard]] bool found() const { return !window_.empty(); }

  // The pointer rests over the target for a few frames first, as a player's would.
  void click(float x, float y) {
    move(x, y);
    std::this_thread::sleep_for(150ms);
    (void)std::system("xdotool click 1");
  }
  void drag(float x0, float x1, float y) {
    (void)std::system(fmt("xdotool mousemove --window %s %d %d", x0, y).c_str());
    std::this_thread::sleep_for(150ms);
    (void)std::system("xdotool mousedown 1");
    std::this_thread::sleep_for(100ms);
    for (int i = 1; i <= 10; ++i) {
      const float x = x0 + (x1 - x0) * static_cast<float>(i) / 10.0F;
      (void)std::system(fmt("xdotool mousemove --window %s %d %d", x, y).c_str());
      std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(100ms);
    (void)std::system("xdotool mouseup 1");
  }

  // launcher.json once `ready` holds for it, or null after 10 s.
  template <typename F>
  nlohmann::json settings_when(F ready) {
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
      const std::string text = test::read_file(folder_ / "launcher.json");
      const auto json = nlohmann::json::parse(text, nullptr, false);
      if (!json.is_discarded() && ready(json)) return json;
      std::this_thread::sleep_for(50ms);
    }
    return nullptr;
  }

  // The window's picture, grabbed from the X screen, without the pointer. `rest` first moves
  // the pointer onto the bottom bar, out of every hover look and hover text.
  RgbaImage grab(bool rest = true) {
    if (!origin_) {
      // The window's own origin: where the pointer lands at (0, 0) of the window (the reported
      // geometry counts the window manager's frame in).
      move(0, 0);
      const std::string where = run_tool("xdotool getmouselocation --shell");
      int x = 0, y = 0;
      std::sscanf(where.c_str(), "X=%d Y=%d", &x, &y);
      origin_ = std::to_string(x) + "," + std::to_string(y);
      rest = true;
    }
    if (rest) move(480, 590);
    const auto path = home_.path() / "grab.png";
    run_tool(
        "ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 960x600 -i \"$DISPLAY+" +
        *origin_ + "\" -frames:v 1 " + path.string());
    const std::string bytes = test::read_file(path);
    return decode_image(std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        .value_or(RgbaImage{});
  }

  void move(float x, float y) {
    (void)std::system(fmt("xdotool mousemove --window %s %d %d", x, y).c_str());
  }

  // As a player closes it: the window manager's close (Alt+F4 in openbox).
  void close() {
    if (window_.empty()) return;
    (void)std::system(("xdotool windowactivate --sync " + window_ + " key alt+F4").c_str());
    window_.clear();
  }
  int wait() { return child_.wait(); }

 private:
  std::string fmt(const char* pattern, float x, float y) const {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, window_.c_str(), static_cast<int>(x),
                  static_cast<int>(y));
    return buffer;
  }

  test::TempDir home_;
  std::filesystem::path folder_;
  test::RunningChild child_;
  std::string window_;
  std::optional<std::string> origin_;  // "x,y" of the window's inner area on the X screen
};

// The first row of the card's column (x 240) in `colour`, or -1.
int row_of(const RgbaImage& shot, std::array<std::uint8_t, 4> colour) {
  for (std::uint32_t y = 120; y < 570 && y < shot.height; ++y)
    if (test::near_colour(test::pixel_at(shot, 240, y), colour, 1)) return static_cast<int>(y);
  return -1;
}

// Under ThreadSanitizer the launcher paints its first frames several times slower, and
// xdotool's clicks land before the screen they aim at is up; the normal and AddressSanitizer
// builds drive these windows.
#if defined(__SANITIZE_THREAD__)
#define REQUIRE_INPUT_TOOLS() GTEST_SKIP() << "input is not driven by xdotool under ThreadSanitizer"
#else
#define REQUIRE_INPUT_TOOLS() \
  VANTORI_REQUIRE_DISPLAY();  \
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed"
#endif

TEST(LauncherInput, TogglesAreSavedAtOnce) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still");
  ASSERT_TRUE(launcher.found());
  launcher.click(929, 31);  // theme toggle
  auto json = launcher.settings_when(
      [](const nlohmann::json& j) { return j.value("dark", true) == false; });
  ASSERT_FALSE(json.is_null()) << "the theme change was not saved";
  EXPECT_EQ(json["video"], false);  // the "still" preset goes with the first save
  launcher.click(893, 31);          // video toggle
  json = launcher.settings_when([](const nlohmann::json& j) { return j.value("video", false); });
  ASSERT_FALSE(json.is_null()) << "the video change was not saved";
  EXPECT_EQ(json["dark"], false);
  launcher.click(893, 31);  // and off again: the still comes back at once
  json = launcher.settings_when([](const nlohmann::json& j) { return !j.value("video", true); });
  ASSERT_FALSE(json.is_null());
}

TEST(LauncherInput, RamSliderAndListo) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still,options");
  ASSERT_TRUE(launcher.found());
  const RgbaImage before = launcher.grab();
  ASSERT_GT(before.width, 0u) << "no picture from ffmpeg";
  const int track = row_of(before, {30, 30, 30, 255});
  const int listo = row_of(before, {60, 133, 39, 255});
  ASSERT_GT(track, 0) << "no RAM track in the card";
  ASSERT_GT(listo, track) << "no \"Listo\" below the track";

  // The track is 230 wide from x 125: its middle is 9 GB.
  launcher.click(240, static_cast<float>(track + 6));
  auto json =
      launcher.settings_when([](const nlohmann::json& j) { return j.value("ram_mb", 0) == 9216; });
  ASSERT_FALSE(json.is_null()) << "the press on the track was not saved";
  // Dragging past the right end holds 16 GB; past the left end 2 GB.
  launcher.drag(240, 420, static_cast<float>(track + 6));
  json =
      launcher.settings_when([](const nlohmann::json& j) { return j.value("ram_mb", 0) == 16384; });
  ASSERT_FALSE(json.is_null()) << "the drag to the right end was not saved";
  launcher.drag(340, 60, static_cast<float>(track + 6));
  json =
      launcher.settings_when([](const nlohmann::json& j) { return j.value("ram_mb", 0) == 2048; });
  ASSERT_FALSE(json.is_null()) << "the drag to the left end was not saved";

  // The well's fill right of the knob and the label: gone once "Listo" brought the panel back.
  const auto well = [&](const RgbaImage& shot) {
    return test::near_colour(test::pixel_at(shot, 330, std::uint32_t(track + 13)),
                             {30, 30, 30, 255}, 1);
  };
  EXPECT_TRUE(well(launcher.grab()));
  launcher.click(240, static_cast<float>(listo + 8));
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(well(launcher.grab())) << "the options page is still shown";
}

// Taps whose press and release both reach the window before its next frame.
TEST(LauncherInput, KeyTapsBetweenFramesAreSeen) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still");
  ASSERT_TRUE(launcher.found());
  const auto runs = test::column_runs(launcher.grab(), 130, 10);
  const auto field = std::find_if(runs.begin(), runs.end(), [](const test::ColourRun& r) {
    return r.kind == std::string("field");
  });
  ASSERT_NE(field, runs.end()) << "no name field in the card";
  launcher.click(240, static_cast<float>(field->middle()));
  std::this_thread::sleep_for(300ms);
  (void)std::system("xdotool type --delay 30 Kelvaranx");
  std::this_thread::sleep_for(300ms);
  // Each press and its release back to back, as fast as a typist's tap under load.
  (void)std::system("xdotool key --delay 0 BackSpace Return");
  const auto json =
      launcher.settings_when([](const nlohmann::json& j) { return j["account"].is_object(); });
  ASSERT_FALSE(json.is_null()) << "no account was stored";
  EXPECT_EQ(json["account"]["kind"], "Offline");
  EXPECT_EQ(json["account"]["name"], "Kelvaran");
}

// With the video off no frame comes by itself: the hover text that the click changed must be
// drawn whole by the frames that input brought.
TEST(LauncherInput, HoverTextChangedByAClickIsShownWhole) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("");  // video on: "Pausar fondo"
  ASSERT_TRUE(launcher.found());
  launcher.click(893, 31);  // the video toggle; the pointer stays on it
  ASSERT_FALSE(
      launcher.settings_when([](const nlohmann::json& j) { return !j.value("video", true); })
          .is_null());
  std::this_thread::sleep_for(1s);
  const RgbaImage after_click = launcher.grab(false);
  // The same hover text once more, as a fresh hover shows it.
  launcher.move(480, 590);
  std::this_thread::sleep_for(500ms);
  launcher.move(893, 31);
  std::this_thread::sleep_for(1s);
  const RgbaImage fresh = launcher.grab(false);
  ASSERT_EQ(after_click.width, 960u);
  ASSERT_EQ(fresh.width, 960u);
  int differing = 0;
  for (std::uint32_t y = 0; y < 200; ++y)
    for (std::uint32_t x = 600; x < 960; ++x)
      differing +=
          !test::near_colour(test::pixel_at(after_click, x, y), test::pixel_at(fresh, x, y), 0);
  EXPECT_EQ(differing, 0) << "the hover text after the click differs from a fresh hover's";
}

TEST(LauncherInput, ClosingTheWindowEndsWithStatusZero) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still");
  ASSERT_TRUE(launcher.found());
  launcher.close();
  EXPECT_EQ(launcher.wait(), 0);
}

}  // namespace
}  // namespace vantori
