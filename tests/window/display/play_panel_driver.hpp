// The whole launcher (LauncherApp) in a real window of this process, driven from a second
// thread through the X server with xdotool, as a player would: pointer clicks, typing, keys.
// Screenshots come from the window's own frames; the application's state is copied out after
// every frame. The steps run on the driver thread; the window runs on the calling (main) thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "images/rgba_image.hpp"
#include "platform/window/gui_context.hpp"
#include "settings/settings.hpp"
#include "state/shared_state.hpp"
#include "support/test_deadline.hpp"

namespace vantori::test {

// What the steps can see of the application after a frame.
struct AppProbe {
  Settings settings;
  bool options_open = false;
  bool event_popup_open = false;
  std::string offline_name_input;
  std::string event_code_input;
  bool busy = false;
  std::string status_text;
  std::optional<std::string> error_text;
  std::optional<std::string> active_event_name;
  std::size_t optional_mods = 0;  // entries of the optional-mod list
  bool sign_in_prompt = false;
  bool has_skin = false;
  float skin_yaw = 0;
  int frames = 0;
  // What the toolkit took of the input in that frame: the pointer in window points, the
  // primary button, and the keys held (by GLFW key code).
  float pointer_x = -1, pointer_y = -1;
  bool primary_down = false;
  float wheel = 0;  // the wheel notches the frames took, summed (away from the player positive)
  std::array<bool, 512> keys_down{};
};

// A vertical run of one button or field colour in a screenshot's column.
struct ColourRun {
  const char* kind;  // "grey", "disabled", "green", "dark", "field"
  int y0, y1;        // rows, y1 exclusive
  [[nodiscard]] int middle() const { return (y0 + y1) / 2; }
};

// The runs at least `min_length` rows long in column x, top to bottom.
[[nodiscard]] std::vector<ColourRun> column_runs(const RgbaImage& shot, int x, int min_length);
// Their kinds, for comparing with what a screen should show.
[[nodiscard]] std::vector<std::string> kinds(const std::vector<ColourRun>& runs);

class LauncherDriver {
 public:
  // A picture of the next painted frame.
  RgbaImage screenshot();
  // Saves it as build/screens/<name>.png, for people to look at.
  static void save(const RgbaImage& shot, const std::string& name);
  [[nodiscard]] AppProbe probe();
  // Waits until `done` holds for the probe (after a frame) or the limit or the test's deadline
  // passes.
  bool wait_until(const std::function<bool(const AppProbe&)>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits for `n` more frames.
  void frames(int n);
  // wait_until, failing the test with `what` when the limit passes.
  bool expect_frame(const std::function<bool(const AppProbe&)>& done, const std::string& what);

  // Input through the X server: points are window coordinates. Each waits until a frame has
  // taken it (the pointer there, the button or key down, then up), so a slow painter cannot
  // drop a press and release that fall between two of its frames.
  void click(int x, int y);
  void type(const std::string& text);  // into the focused field, at its end
  void key(const std::string& name);   // an X key name: Return, BackSpace, ...
  // Moves the pointer onto the bare background, so no hover look or hover text shows.
  void rest_pointer();
  // Presses the primary button at (x, y), moves by dx points in steps and releases.
  void drag(int x, int y, int dx);
  // Turns the wheel `notches` notches towards the player (scrolling down; away when negative)
  // with the pointer at (x, y), and waits until the frames have taken every notch.
  void wheel(int x, int y, int notches);
  // Hands the application a skin for the stored account's name, as the skin lookup would.
  void give_skin(RgbaImage picture);

  int width = 0, height = 0;

 private:
  bool wait_by(const std::function<bool(const AppProbe&)>& done, const Deadline& deadline);
  void move_to(int x, int y);
  void press();
  void release();
  friend std::string run_launcher(int, int, const std::function<void(LauncherDriver&)>&);
  std::mutex mutex_;
  std::condition_variable changed_;
  AppProbe probe_;
  bool want_shot_ = false;
  std::optional<RgbaImage> shot_;
  std::optional<RgbaImage> skin_;
  bool ended_ = false;
  // Frames are painted back to back only while the steps wait for one: painting flat out the
  // whole time took 1.4 cores for the software renderer, on a two-core machine beside xdotool
  // and the X server of this test and of one running next to it.
  int waiting_ = 0;
  GuiHandle gui_;  // set by the first frame, for waking the window's loop
  // Wakes the window's loop for a frame (the mutex not held).
  void wake();
  std::string window_id_;
};

// Opens a window of w x h points holding a LauncherApp (reading launcher.json from HOME and
// the servers from config()), runs `steps` on a second thread and closes the window when they
// return. Gives an empty text, or what went wrong with the window.
std::string run_launcher(int w, int h, const std::function<void(LauncherDriver&)>& steps);

}  // namespace vantori::test
