/*
 * Drives a LauncherApp from two threads: the steps thread sends X input through xdotool and blocks
 * on changed_, while the main thread's frame callback updates the app, copies its state into
 * probe_, takes screenshots on request and notifies. Every field the two threads share is guarded
 * by mutex_. Each wait ends when its predicate holds, when its deadline passes, or when ended_ is
 * set, which happens once the steps finish or the window loop returns. column_runs and kinds turn
 * a screenshot column into the sequence of button and field colours it crosses.
 */
#include "play_panel_driver.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "main/launcher_app.hpp"
#include "main/screenshot_mode.hpp"
#include "support/display_report.hpp"
#include "support/window_harness.hpp"
#include "support/x_windows.hpp"

namespace vantori::test {

namespace {

using namespace std::chrono_literals;

constexpr auto k_frame_limit = 20s;  // generous: sanitizer builds paint slowly
// While the steps wait, frames come at most this often, as a display's refresh would pace them.
constexpr std::chrono::duration<double> k_frame_interval{1.0 / 60};

// Colours are matched exactly on RGB, alpha ignored; the first kind whose fill or hovered fill
// equals the pixel gives its name.
struct Kind {
  const char* name;
  std::array<std::uint8_t, 3> colours[2];  // the look's fill and its hovered fill
};

constexpr Kind k_kinds[] = {
    {"grey", {{111, 111, 111}, {128, 128, 128}}},
    {"disabled", {{44, 44, 44}, {44, 44, 44}}},
    {"green", {{60, 133, 39}, {83, 148, 65}}},
    {"dark", {{52, 52, 56}, {76, 76, 80}}},
    {"field", {{0, 0, 0}, {0, 0, 0}}},
};

// Gives nullptr for any other colour (labels, outlines, background).
const char* kind_at(const RgbaImage& shot, int x, int y) {
  const auto p = pixel_at(shot, std::uint32_t(x), std::uint32_t(y));
  for (const Kind& k : k_kinds)
    for (const auto& c : k.colours)
      if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) return k.name;
  return nullptr;
}

// The GLFW key of the X key names the steps use.
int glfw_key(const std::string& name) {
  if (name == "Return") return GLFW_KEY_ENTER;
  if (name == "BackSpace") return GLFW_KEY_BACKSPACE;
  if (name == "Tab") return GLFW_KEY_TAB;
  if (name == "Escape") return GLFW_KEY_ESCAPE;
  // GLFW_KEY_UNKNOWN is -1, which key() takes as "no key state to wait on".
  return GLFW_KEY_UNKNOWN;
}

}  // namespace

// Runs one row past the bottom with kind nullptr, so a run touching the last row is closed too.
// With green in rows 10..39 and min_length 10, the change at y = 40 gives {green, 10, 40}. Shorter
// runs, such as edge rows, are dropped, and a short run between two runs of the same kind keeps
// them apart.
std::vector<ColourRun> column_runs(const RgbaImage& shot, int x, int min_length) {
  std::vector<ColourRun> runs;
  const char* current = nullptr;
  int start = 0;
  for (int y = 0; y <= int(shot.height); ++y) {
    const char* k = y < int(shot.height) ? kind_at(shot, x, y) : nullptr;
    if (k == current) continue;
    if (current != nullptr && y - start >= min_length) runs.push_back({current, start, y});
    current = k;
    start = y;
  }
  return runs;
}

std::vector<std::string> kinds(const std::vector<ColourRun>& runs) {
  std::vector<std::string> out;
  for (const auto& r : runs) out.emplace_back(r.kind);
  return out;
}

// Copies the handle under the lock and calls request_repaint outside it, as the header asks;
// before the first frame gui_ is empty and nothing is woken.
void LauncherDriver::wake() {
  GuiHandle gui;
  {
    std::lock_guard lock(mutex_);
    gui = gui_;
  }
  if (gui) gui->request_repaint();
}

// While want_shot_ is set, each frame asks for a repaint and a screenshot until shot_ is filled.
// The result is an empty image on timeout, or when the run ended with no shot.
RgbaImage LauncherDriver::screenshot() {
  {
    std::lock_guard lock(mutex_);
    shot_.reset();
    want_shot_ = true;
  }
  wake();
  std::unique_lock lock(mutex_);
  const Deadline deadline = wait_deadline(k_frame_limit);
  const bool taken =
      changed_.wait_until(lock, deadline.at, [&] { return shot_.has_value() || ended_; });
  // Cleared on both paths, so frames stop asking for screenshots.
  want_shot_ = false;
  if (!taken) {
    lock.unlock();
    ADD_FAILURE() << "no frame gave a screenshot " << deadline.text;
    fail_with_display_report("a screenshot wait ran out");
    return RgbaImage{};
  }
  return shot_ ? std::move(*shot_) : RgbaImage{};
}

void LauncherDriver::save(const RgbaImage& shot, const std::string& name) {
  // The write's result is ignored; a failed save does not fail the test.
  const auto folder = std::filesystem::path(VANTORI_BINARY_DIR) / "screens";
  std::filesystem::create_directories(folder);
  (void)write_image_file(folder / (name + ".png"), shot);
}

AppProbe LauncherDriver::probe() {
  std::lock_guard lock(mutex_);
  return probe_;
}

bool LauncherDriver::wait_until(const std::function<bool(const AppProbe&)>& done,
                                std::chrono::milliseconds limit) {
  return wait_by(done, wait_deadline(limit));
}

// While waiting_ is above zero, frames are paced at k_frame_interval. done runs with mutex_ held,
// so it must read only its argument and must not call probe() or anything else that locks mutex_.
// Once ended_ is set, the result is false even if done holds.
bool LauncherDriver::wait_by(const std::function<bool(const AppProbe&)>& done,
                             const Deadline& deadline) {
  {
    std::lock_guard lock(mutex_);
    ++waiting_;
  }
  wake();
  std::unique_lock lock(mutex_);
  const bool held =
      changed_.wait_until(lock, deadline.at, [&] { return ended_ || done(probe_); }) && !ended_;
  // Decremented on every return, whether the wait held or not.
  --waiting_;
  return held;
}

// The count is taken before waiting, e.g. 40 frames so far and n = 3 waits for frames >= 43.
void LauncherDriver::frames(int n) {
  const int target = probe().frames + n;
  (void)expect_frame([&](const AppProbe& p) { return p.frames >= target; },
                     std::to_string(n) + " more frames");
}

bool LauncherDriver::expect_frame(const std::function<bool(const AppProbe&)>& done,
                                  const std::string& what) {
  const Deadline deadline = wait_deadline(k_frame_limit);
  const bool held = wait_by(done, deadline);
  if (!held) {
    ADD_FAILURE() << "no frame showed " << what << " " << deadline.text;
    fail_with_display_report("a frame wait ran out");
  }
  return held;
}

// "--window" makes the point relative to the window. The 1.5 point tolerance absorbs rounding
// between X and the toolkit's pointer position.
void LauncherDriver::move_to(int x, int y) {
  xdotool({"mousemove", "--window", window_id_, std::to_string(x), std::to_string(y)});
  (void)expect_frame(
      [&](const AppProbe& p) {
        return std::abs(p.pointer_x - float(x)) < 1.5F && std::abs(p.pointer_y - float(y)) < 1.5F;
      },
      "the pointer at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
}

void LauncherDriver::press() {
  xdotool({"mousedown", "1"});
  (void)expect_frame([](const AppProbe& p) { return p.primary_down; }, "the button pressed");
}

void LauncherDriver::release() {
  xdotool({"mouseup", "1"});
  (void)expect_frame([](const AppProbe& p) { return !p.primary_down; }, "the button released");
}

// Two frames of hover before the press and three after the release, so the click's effects show in
// the probe.
void LauncherDriver::click(int x, int y) {
  move_to(x, y);
  frames(2);  // hovered first, as a player's pointer is
  press();
  release();
  frames(3);
}

// 30 ms between keys. Which field has focus is not known here, so either field ending with the
// text counts.
void LauncherDriver::type(const std::string& text) {
  xdotool({"type", "--delay", "30", text});
  // The window takes one key going down per frame, so a slow painter is still typing when
  // xdotool is done: wait until the focused field ends with the text.
  (void)expect_frame(
      [&](const AppProbe& p) {
        return p.offline_name_input.ends_with(text) || p.event_code_input.ends_with(text);
      },
      "\"" + text + "\" typed");
  frames(3);
}

// For a name with no GLFW code, such as "Escape"'s siblings left out of glfw_key, there is no key
// state to watch, so the step only waits two frames.
void LauncherDriver::key(const std::string& name) {
  // Held until a frame has seen it: the toolkit samples key states once per frame and would
  // miss a press and release that both fall between two frames.
  const int code = glfw_key(name);
  xdotool({"keydown", name});
  if (code >= 0)
    (void)expect_frame([&](const AppProbe& p) { return p.keys_down[std::size_t(code)]; },
                       name + " held");
  else
    frames(2);
  xdotool({"keyup", name});
  if (code >= 0)
    (void)expect_frame([&](const AppProbe& p) { return !p.keys_down[std::size_t(code)]; },
                       name + " released");
  frames(3);
}

void LauncherDriver::rest_pointer() {
  // Three quarters across and down, e.g. (720, 450) in a 960 x 600 window.
  move_to(width * 3 / 4, height * 3 / 4);
  frames(3);
}

// Four equal steps, cut down by integer division: x = 430 with dx = 100 passes 455, 480, 505 and
// 530.
void LauncherDriver::drag(int x, int y, int dx) {
  move_to(x, y);
  frames(2);
  press();
  frames(2);
  for (int step = 1; step <= 4; ++step) {
    move_to(x + dx * step / 4, y);
    frames(2);
  }
  release();
  frames(3);
}

// Positive notches use button 5 and lower the summed wheel, e.g. wheel 0 with notches 3 waits for
// -3.
void LauncherDriver::wheel(int x, int y, int notches) {
  move_to(x, y);
  frames(2);
  const float target = probe().wheel - float(notches);
  // X reports the wheel as buttons 4 (away) and 5 (towards the player).
  xdotool({"click", "--repeat", std::to_string(std::abs(notches)), "--delay", "30",
           notches > 0 ? "5" : "4"});
  (void)expect_frame([&](const AppProbe& p) { return std::abs(p.wheel - target) < 0.01F; },
                     std::to_string(notches) + " wheel notches taken");
  frames(3);
}

// The frame callback loads the picture only when an account is stored; the wait's result is not
// checked and ends after k_frame_limit if no skin appears.
void LauncherDriver::give_skin(RgbaImage picture) {
  {
    std::lock_guard lock(mutex_);
    skin_ = std::move(picture);
  }
  wait_until([](const AppProbe& p) { return p.has_skin; }, k_frame_limit);
}

// The runner needs 10 painted frames and a focused window titled "vantori test window" before it
// runs the steps; otherwise it skips them and only ends the run.
std::string run_launcher(int w, int h, const std::function<void(LauncherDriver&)>& steps) {
  LauncherDriver driver;
  driver.width = w;
  driver.height = h;
  std::thread runner([&] {
    if (driver.wait_until([](const AppProbe& p) { return p.frames >= 10; }, k_frame_limit)) {
      driver.window_id_ = find_window("vantori test window");
      if (!driver.window_id_.empty() && focus_window(driver.window_id_)) {
        driver.frames(5);
        steps(driver);
      }
    }
    {
      std::lock_guard lock(driver.mutex_);
      driver.ended_ = true;
    }
    driver.wake();  // the window closes in its next frame
  });

  TestWindow window;
  window.width = w;
  window.height = h;
  // Created lazily in the first frame, because LauncherApp needs frame.gui_handle.
  auto app = std::make_shared<std::unique_ptr<LauncherApp>>();
  auto ran = run_test_window(window, [&driver, app](FrameContext& frame, int) {
    if (!*app) *app = std::make_unique<LauncherApp>(frame.gui_handle, false);
    LauncherApp& a = **app;
    a.update_frame(frame);
    // Swapped out under the lock, so each picture is taken once; with no stored account it is
    // dropped.
    std::optional<RgbaImage> skin;
    {
      std::lock_guard lock(driver.mutex_);
      skin.swap(driver.skin_);
    }
    if (skin && a.settings.account) {
      TextureHandle texture = frame.gui.load_texture("skin-test", std::move(*skin),
                                                     TextureOptions{TextureFilter::Nearest});
      a.shared->with_lock([&](SharedFields& s) {
        s.skin = SkinTexture{texture, account_name(*a.settings.account), false};
      });
    }
    std::lock_guard lock(driver.mutex_);
    if (!driver.gui_) driver.gui_ = frame.gui_handle;
    // The frame repaints at once while a screenshot, skin or end is pending, at 60 Hz while steps
    // wait, and otherwise asks for no new frame.
    if (driver.want_shot_ || driver.skin_ || driver.ended_)
      frame.gui.request_repaint();
    else if (driver.waiting_ > 0)
      frame.gui.request_repaint_after(k_frame_interval.count());
    // A screenshot asked for earlier arrives in this frame; the next line asks again only while
    // none has come.
    if (frame.screenshot) driver.shot_ = std::move(frame.screenshot);
    if (driver.want_shot_ && !driver.shot_) frame.commands.screenshot();
    AppProbe& p = driver.probe_;
    p.settings = a.settings;
    p.options_open = a.options_open;
    p.event_popup_open = a.event_popup_open;
    p.offline_name_input = a.offline_name_input;
    p.event_code_input = a.event_code_input;
    p.skin_yaw = a.skin_yaw;
    const ImGuiIO& io = ImGui::GetIO();
    p.pointer_x = io.MousePos.x;
    p.pointer_y = io.MousePos.y;
    p.primary_down = io.MouseDown[0];
    // Summed across frames, so wheel() can compare against a running total.
    p.wheel += io.MouseWheel;
    std::copy(std::begin(io.KeysDown), std::begin(io.KeysDown) + p.keys_down.size(),
              p.keys_down.begin());
    a.shared->with_lock([&](SharedFields& s) {
      p.busy = s.busy;
      p.status_text = s.status_text;
      p.error_text = s.error_text;
      p.sign_in_prompt = s.sign_in_prompt.has_value();
      p.has_skin = s.skin.has_value();
      p.optional_mods = s.optional_mods.size();
      p.active_event_name.reset();
      if (s.active_event) p.active_event_name = s.active_event->first.name;
    });
    // Counted last, so a waiter woken by notify_all sees a probe that is complete for this frame.
    ++p.frames;
    driver.changed_.notify_all();
    if (driver.ended_) {
      app->reset();  // in a frame, while the window's textures can still be freed
      return Script::Close;
    }
    return Script::Continue;
  });
  {
    std::lock_guard lock(driver.mutex_);
    driver.ended_ = true;
    driver.changed_.notify_all();
  }
  runner.join();
  // Empty text on success, otherwise the window error.
  return ran ? std::string() : ran.error();
}

}  // namespace vantori::test
