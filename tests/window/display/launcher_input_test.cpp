// The real launcher driven with xdotool under Xvfb: the toggles and the options page's RAM
// slider and "Listo", each change checked in launcher.json the moment it is made.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "images/decode_image.hpp"
#include "main/screenshot_mode.hpp"
#include "play_panel_driver.hpp"
#include "support/child_process.hpp"
#include "support/display_report.hpp"
#include "support/eventually.hpp"
#include "support/fixtures.hpp"
#include "support/window_harness.hpp"
#include "support/x_windows.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;
using test::xdotool;

// Generous: it only bounds a wait that has already failed (ThreadSanitizer on two cores paints
// a frame in a good part of a second).
constexpr auto k_screen_limit = 60s;
constexpr auto k_settle = 1s;
using Clock = std::chrono::steady_clock;

bool same_picture(const RgbaImage& a, const RgbaImage& b) {
  return a.width > 0 && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// One launcher in its own HOME, found on screen by its title. Every click and key waits first
// for the screen it aims at, read from the screen's pixels.
class Launcher {
 public:
  explicit Launcher(const std::string& preview)
      : folder_(home_.path() / "Library/Application Support/VantoriLauncher"),
        child_({VANTORI_LAUNCHER_PATH}, {{"HOME", home_.path().string()},
                                         {"VANTORI_PREVIEW", preview},
                                         {"VANTORI_SHOT", std::nullopt}}) {
    window_ = test::find_window("Vantori Launcher v0.0.3");
    if (window_.empty()) return;
    // The window's own origin on the screen: where the pointer lands at (0, 0) of the window
    // (the reported geometry counts the window manager's frame in).
    move(0, 0);
    const std::string origin = xdotool({"getmouselocation", "--shell"});
    std::sscanf(origin.c_str(), "X=%d Y=%d", &origin_x_, &origin_y_);
    rest_pointer();
    // Ready once the screen is painted (the ad box's outline is there) and the card's height
    // has settled over the first frames.
    first_ = wait_for_screen(
        [](const RgbaImage& shot) {
          return test::near_colour(test::pixel_at(shot, 705, 130), {0, 0, 0, 255}, 0) &&
                 test::near_colour(test::pixel_at(shot, 929, 16), {0, 0, 0, 255}, 0);
        },
        "the first screen");
  }
  ~Launcher() {
    if (!window_.empty()) close();
  }

  [[nodiscard]] bool found() const { return !window_.empty() && first_.width > 0; }
  // The first screen, as it settled.
  [[nodiscard]] const RgbaImage& first() const { return first_; }

  // The settled screen once `ready` holds for it, or an empty picture after the limit; the
  // test fails then, naming `what`, and the last picture is left in build/screens/. Settled:
  // alike for a second, so a frame that takes longer than two grabs cannot pass for the end.
  template <typename F>
  RgbaImage wait_for_screen(F ready, const std::string& what) {
    RgbaImage last;
    auto alike_since = Clock::now();
    const test::Deadline deadline = test::wait_deadline(k_screen_limit);
    const bool shown = test::eventually_by(
        [&] {
          RgbaImage shot = grab(deadline);
          if (!same_picture(shot, last)) alike_since = Clock::now();
          last = std::move(shot);
          return Clock::now() - alike_since >= k_settle && ready(last);
        },
        deadline, 50ms);
    if (!shown) {
      const auto folder = std::filesystem::path(VANTORI_BINARY_DIR) / "screens";
      std::filesystem::create_directories(folder);
      (void)write_image_file(folder / "launcher_input_last_grab.png", last);
      ADD_FAILURE() << "the launcher's screen did not show " << what << " " << deadline.text
                    << " (last picture: " << (folder / "launcher_input_last_grab.png").string()
                    << ")";
      test::fail_with_display_report("the screen wait ran out");
      return {};
    }
    return last;
  }
  // The screen once it is no longer `before` (changing or settled).
  bool wait_for_change(const RgbaImage& before, const std::string& what) {
    const test::Deadline deadline = test::wait_deadline(k_screen_limit);
    const bool changed =
        test::eventually_by([&] { return !same_picture(grab(deadline), before); }, deadline, 50ms);
    if (!changed) {
      ADD_FAILURE() << "the launcher's screen did not change to " << what << " " << deadline.text;
      test::fail_with_display_report("the screen wait ran out");
    }
    return changed;
  }

  // The pointer rests over the target until the screen has taken it (its hover look), and the
  // button is held until the screen has settled again, so the press and the release reach the
  // launcher in frames of their own however slowly it paints.
  // On a screen that keeps changing (the video plays), a new picture instead stands for a frame.
  enum class Screen { Still, Moving };
  void click(float x, float y, Screen screen = Screen::Still) {
    const auto taken = [&](const std::string& what) {
      if (screen == Screen::Still) {
        (void)wait_for_screen([](const RgbaImage&) { return true; }, what);
      } else {
        for (int frame = 0; frame < 2; ++frame) (void)wait_for_change(grab(), what);
      }
    };
    move(x, y);
    taken("the pointer over its target");
    xdotool({"mousedown", "1"});
    taken("the button held");
    xdotool({"mouseup", "1"});
  }
  // A click as a quick hand makes it: with the pointer resting over the target, the press, the
  // release and the pointer's move away go in one go, so they reach the launcher before its
  // next frame.
  void click_and_away(float x, float y) {
    move(x, y);
    (void)wait_for_screen([](const RgbaImage&) { return true; }, "the pointer over its target");
    xdotool({"mousedown", "1", "mouseup", "1", "mousemove", "--window", window_, "480", "590"});
  }
  // A click as soon as the pointer is back over the target from outside the window, at the very
  // spot where it left: the frames painted meanwhile saw it outside.
  void click_on_return(float x, float y) {
    move(x, y);
    (void)wait_for_screen([](const RgbaImage&) { return true; }, "the pointer over its target");
    move(x, -40);  // above the window, in the window manager's title bar
    (void)wait_for_screen([](const RgbaImage&) { return true; }, "the pointer out of the window");
    xdotool({"mousemove", "--window", window_, std::to_string(static_cast<int>(x)),
             std::to_string(static_cast<int>(y)), "mousedown", "1", "mouseup", "1"});
  }
  // Presses at x0, moves to x1 in ten steps and releases once launcher.json holds `end_mb`.
  // The slider saves while it is held, so the file shows what the frames took: the first
  // step waits for the press to be taken, the release for the last move.
  void drag(float x0, float x1, float y, int end_mb) {
    move(x0, y);
    const int before = ram_mb();
    xdotool({"mousedown", "1"});
    const float step = (x1 - x0) / 10.0F;
    move(x0 + step, y);
    if (settings_when([&](const nlohmann::json& j) {
          return j.value("ram_mb", 0) != before;
        }).is_null())
      ADD_FAILURE() << "the press on the RAM track was not taken";
    for (int i = 2; i <= 10; ++i) move(x0 + step * static_cast<float>(i), y);
    if (settings_when([&](const nlohmann::json& j) {
          return j.value("ram_mb", 0) == end_mb;
        }).is_null())
      ADD_FAILURE() << "the drag did not reach " << end_mb << " MB";
    xdotool({"mouseup", "1"});
  }
  // Moves the pointer onto the bare background, so no hover look shows.
  void rest_pointer() { move(480, 590); }

  // launcher.json once `ready` holds for it, or null after the limit.
  template <typename F>
  nlohmann::json settings_when(F ready) {
    nlohmann::json found = nullptr;
    (void)test::eventually(
        [&] {
          const std::string text = test::read_file(folder_ / "launcher.json");
          auto json = nlohmann::json::parse(text, nullptr, false);
          if (json.is_discarded() || !ready(json)) return false;
          found = std::move(json);
          return true;
        },
        k_screen_limit, 50ms);
    return found;
  }

  // The window's picture, grabbed from the X screen by `deadline`.
  RgbaImage grab(const test::Deadline& deadline = test::wait_deadline(test::k_child_limit)) {
    const auto path = home_.path() / "grab.png";
    std::filesystem::remove(path);
    const char* display = std::getenv("DISPLAY");
    (void)test::run_child({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f",
                           "x11grab", "-draw_mouse", "0", "-video_size", "960x600", "-i",
                           std::string(display != nullptr ? display : "") + "+" +
                               std::to_string(origin_x_) + "," + std::to_string(origin_y_),
                           "-frames:v", "1", path.string()},
                          {}, deadline, test::GroupAtExit::end, test::display_report);
    const std::string bytes = test::read_file(path);
    return decode_image(std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        .value_or(RgbaImage{});
  }

  // As a player closes it: the window manager's close (Alt+F4 in openbox).
  void close() {
    if (window_.empty()) return;
    // On a loaded machine the focus, or the key after it, can come before the window manager
    // takes them: a player presses again.
    for (int attempt = 0; attempt < 4; ++attempt) {
      (void)test::close_through_window_manager(window_);
      if (child_.ended_within(std::chrono::seconds(15))) break;
    }
    window_.clear();
  }
  int wait() { return child_.wait(); }

  void move(float x, float y) {
    xdotool({"mousemove", "--window", window_, std::to_string(static_cast<int>(x)),
             std::to_string(static_cast<int>(y))});
  }

 private:
  [[nodiscard]] int ram_mb() {
    const auto json =
        nlohmann::json::parse(test::read_file(folder_ / "launcher.json"), nullptr, false);
    return json.is_object() ? json.value("ram_mb", 0) : 0;
  }

  test::TempDir home_;
  std::filesystem::path folder_;
  test::RunningChild child_;
  std::string window_;
  int origin_x_ = 0, origin_y_ = 0;
  RgbaImage first_;
};

// The first row of the card's column (x 240) in `colour`, or -1.
int row_of(const RgbaImage& shot, std::array<std::uint8_t, 4> colour) {
  for (std::uint32_t y = 120; y < 570 && y < shot.height; ++y)
    if (test::near_colour(test::pixel_at(shot, 240, y), colour, 1)) return static_cast<int>(y);
  return -1;
}

#define REQUIRE_INPUT_TOOLS() \
  VANTORI_REQUIRE_DISPLAY();  \
  if (!test::have_xdotool()) GTEST_SKIP() << "xdotool is not installed"

TEST(LauncherInput, TogglesAreSavedAtOnce) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still");
  ASSERT_TRUE(launcher.found());
  launcher.click(929, 31);  // theme toggle
  auto json = launcher.settings_when(
      [](const nlohmann::json& j) { return j.value("dark", true) == false; });
  ASSERT_FALSE(json.is_null()) << "the theme change was not saved";
  EXPECT_EQ(json["video"], false);  // the "still" preset goes with the first save
  launcher.rest_pointer();
  const RgbaImage light = launcher.wait_for_screen(
      [&](const RgbaImage& shot) { return !same_picture(shot, launcher.first()); },
      "the light theme");
  launcher.click(893, 31);  // video toggle
  json = launcher.settings_when([](const nlohmann::json& j) { return j.value("video", false); });
  ASSERT_FALSE(json.is_null()) << "the video change was not saved";
  EXPECT_EQ(json["dark"], false);
  launcher.rest_pointer();
  ASSERT_TRUE(launcher.wait_for_change(light, "the video toggle switched on"));
  launcher.click(893, 31, Launcher::Screen::Moving);  // and off again: the still comes back
  json = launcher.settings_when([](const nlohmann::json& j) { return !j.value("video", true); });
  ASSERT_FALSE(json.is_null());
}

// The backend reads the pointer when a frame starts: without the pointer's events kept in
// order, this click is released where the pointer went, off the toggle.
TEST(LauncherInput, AClickFollowedAtOnceByAMoveAwayStillActs) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still");
  ASSERT_TRUE(launcher.found());
  launcher.click_and_away(929, 31);  // theme toggle
  EXPECT_FALSE(
      launcher.settings_when([](const nlohmann::json& j) { return j.value("dark", true) == false; })
          .is_null())
      << "the click on the theme toggle was lost";
}

// GLFW reports no move for a pointer back where it was last seen inside the window: the click
// must not land where the frames in between saw the pointer outside.
TEST(LauncherInput, AClickBackAtTheSpotWhereThePointerLeftActs) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still");
  ASSERT_TRUE(launcher.found());
  launcher.click_on_return(893, 31);  // video toggle, near the window's top edge
  EXPECT_FALSE(
      launcher.settings_when([](const nlohmann::json& j) { return j.value("video", false); })
          .is_null())
      << "the click on the video toggle was lost";
}

TEST(LauncherInput, RamSliderAndListo) {
  REQUIRE_INPUT_TOOLS();
  Launcher launcher("still,options");
  ASSERT_TRUE(launcher.found());
  // The card grows into the options page over its first frames.
  const RgbaImage before = launcher.wait_for_screen(
      [](const RgbaImage& shot) {
        const int track = row_of(shot, {30, 30, 30, 255});
        return track > 0 && row_of(shot, {60, 133, 39, 255}) > track;
      },
      "the options page with the RAM track and \"Listo\" below it");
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
  launcher.drag(240, 420, static_cast<float>(track + 6), 16384);
  json =
      launcher.settings_when([](const nlohmann::json& j) { return j.value("ram_mb", 0) == 16384; });
  ASSERT_FALSE(json.is_null()) << "the drag to the right end was not saved";
  launcher.drag(340, 60, static_cast<float>(track + 6), 2048);
  json =
      launcher.settings_when([](const nlohmann::json& j) { return j.value("ram_mb", 0) == 2048; });
  ASSERT_FALSE(json.is_null()) << "the drag to the left end was not saved";

  // The well's fill right of the knob and the label: gone once "Listo" brought the panel back.
  const auto well = [&](const RgbaImage& shot) {
    return test::near_colour(test::pixel_at(shot, 330, std::uint32_t(track + 13)),
                             {30, 30, 30, 255}, 1);
  };
  launcher.rest_pointer();
  EXPECT_FALSE(launcher.wait_for_screen(well, "the RAM track's well at 2 GB").pixels.empty());
  launcher.click(240, static_cast<float>(listo + 8));
  launcher.rest_pointer();
  EXPECT_FALSE(
      launcher.wait_for_screen([&](const RgbaImage& shot) { return !well(shot); }, "the play panel")
          .pixels.empty())
      << "the options page is still shown";
}

// Taps whose press and release both reach the window before its next frame, and a letter typed
// among them: each keeps its place; a shortcut whose modifier is let go before its key (as
// xdotool sends ctrl+a) still acts as the shortcut.
TEST(LauncherInput, KeyTapsBetweenFramesAreSeen) {
  REQUIRE_INPUT_TOOLS();
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under ThreadSanitizer one frame can outlast the screen's settling time, which "
                  "this test's single-frame timing relies on; it runs in the other builds";
#endif
  struct Case {
    std::vector<std::string> keys;
    std::string typed_after;  // typed, then Return, when not empty
    std::string stored;
  };
  for (const Case& c :
       {Case{{"BackSpace", "Return"}, "", "Kelvaran"},
        Case{{"BackSpace", "y", "Return"}, "", "Kelvarany"}, Case{{"ctrl+a"}, "Zed_1", "Zed_1"}}) {
    SCOPED_TRACE(fmt::format("keys {}", fmt::join(c.keys, " ")));
    Launcher launcher("still");
    ASSERT_TRUE(launcher.found());
    const auto runs = test::column_runs(launcher.first(), 130, 10);
    const auto field = std::find_if(runs.begin(), runs.end(), [](const test::ColourRun& r) {
      return r.kind == std::string("field");
    });
    ASSERT_NE(field, runs.end()) << "no name field in the card";
    const auto settled = [](const RgbaImage&) { return true; };
    launcher.click(240, static_cast<float>(field->middle()));
    const RgbaImage focused = launcher.wait_for_screen(settled, "the name field focused");
    xdotool({"type", "--delay", "30", "Kelvaranx"});
    ASSERT_TRUE(launcher.wait_for_change(focused, "the typed name"));
    (void)launcher.wait_for_screen(settled, "the typed name, settled");
    // Each press and its release back to back, as fast as a typist's tap under load.
    std::vector<std::string> arguments{"key", "--delay", "0"};
    arguments.insert(arguments.end(), c.keys.begin(), c.keys.end());
    xdotool(arguments);
    if (!c.typed_after.empty()) {
      xdotool({"type", "--delay", "30", c.typed_after});
      xdotool({"key", "Return"});
    }
    const auto json =
        launcher.settings_when([](const nlohmann::json& j) { return j["account"].is_object(); });
    ASSERT_FALSE(json.is_null()) << "no account was stored";
    EXPECT_EQ(json["account"]["kind"], "Offline");
    EXPECT_EQ(json["account"]["name"], c.stored);
  }
}

// With the video off no frame comes by itself: the hover text that the click changed must be
// drawn whole by the frames that input brought.
TEST(LauncherInput, HoverTextChangedByAClickIsShownWhole) {
  REQUIRE_INPUT_TOOLS();
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under ThreadSanitizer one frame can outlast the screen's settling time, which "
                  "this test's single-frame timing relies on; it runs in the other builds";
#endif
  Launcher launcher("still");
  ASSERT_TRUE(launcher.found());
  const auto settled = [](const RgbaImage&) { return true; };
  launcher.click(893, 31);  // the video toggle: on, under "Pausar fondo"
  ASSERT_FALSE(
      launcher.settings_when([](const nlohmann::json& j) { return j.value("video", false); })
          .is_null());
  // And off again, the pointer staying on it: the hover text becomes "Reproducir fondo".
  launcher.click(893, 31, Launcher::Screen::Moving);
  ASSERT_FALSE(
      launcher.settings_when([](const nlohmann::json& j) { return !j.value("video", true); })
          .is_null());
  const RgbaImage after_click =
      launcher.wait_for_screen(settled, "the still under the new hover text");
  // The same hover text once more, as a fresh hover shows it.
  launcher.rest_pointer();
  ASSERT_TRUE(launcher.wait_for_change(after_click, "the hover text gone"));
  const RgbaImage bare = launcher.wait_for_screen(settled, "the still without a hover text");
  launcher.move(893, 31);
  ASSERT_TRUE(launcher.wait_for_change(bare, "a fresh hover text"));
  const RgbaImage fresh = launcher.wait_for_screen(settled, "the fresh hover text, settled");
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
