/*
 * Tests the frame loop behind run_test_window and run_window. The loop sleeps until it is asked
 * for a frame, hands over a screenshot on the frame after the request, reports frame time and
 * size, and takes clipboard text from other threads. It also checks that minimising and the
 * minimum size are honoured under a window manager. Coordinator threads started from on_create
 * probe the loop with request_repaint and request_repaint_after, while the frame callback counts
 * frames and returns Close or Continue. The last two tests check for a window manager with xprop
 * and skip when none is found.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/window/run_window.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/window_harness.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits until `done` holds, for at most `limit` and never past the test's deadline; true when
// it holds.
template <typename F>
bool wait_for(F done, std::chrono::milliseconds limit = 10s) {
  // The limit defaults to ten seconds.
  return test::eventually(done, limit);
}

TEST(WindowLoop, IdleUntilAnotherThreadAsksForAFrame) {
  VANTORI_REQUIRE_DISPLAY();
  std::atomic<int> frames{0};
  std::atomic<bool> stop{false};
  int idle_frames = -1;
  bool woken = false;
  bool timed_woken = false;
  double timed_after = 0.0;
  std::thread coordinator;
  test::TestWindow window;
  window.on_create = [&](CreationContext& context) {
    coordinator = std::thread([&, gui = context.gui] {
      std::this_thread::sleep_for(1500ms);  // let the start-up and input frames pass
      int before = frames.load();
      std::this_thread::sleep_for(700ms);
      // No repaint is asked for in this 700 ms, so any frame counted here means the loop does not
      // idle.
      idle_frames = frames.load() - before;

      before = frames.load();
      gui->request_repaint();
      woken = wait_for([&] { return frames.load() > before; });

      std::this_thread::sleep_for(300ms);
      before = frames.load();
      const auto start = Clock::now();
      // The 0.25 s check allows 50 ms of slack against the 0.3 s delay, so a frame that came at
      // once would fail it.
      gui->request_repaint_after(0.3);
      timed_woken = wait_for([&] { return frames.load() > before; });
      timed_after = std::chrono::duration<double>(Clock::now() - start).count();

      // stop is set before the final wake-up, so the frame that request produces sees it and
      // closes.
      stop = true;
      gui->request_repaint();
    });
  };
  const auto ran = test::run_test_window(window, [&](FrameContext&, int) {
    ++frames;
    return stop ? test::Script::Close : test::Script::Continue;
  });
  if (coordinator.joinable()) coordinator.join();
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(idle_frames, 0);
  EXPECT_TRUE(woken);
  EXPECT_TRUE(timed_woken);
  EXPECT_GE(timed_after, 0.25);
}

TEST(WindowLoop, ScreenshotArrivesOnTheNextFrameOnceAtThePhysicalSize) {
  VANTORI_REQUIRE_DISPLAY();
  test::TestWindow window;
  window.clear = {1.0f, 0.0f, 0.0f, 1.0f};
  std::vector<int> delivered;
  std::optional<RgbaImage> shot;
  float pixels_per_point = 0.0f;
  const auto ran = test::run_test_window(window, [&](FrameContext& frame, int number) {
    pixels_per_point = frame.pixels_per_point;
    if (frame.screenshot) {
      delivered.push_back(number);
      shot = std::move(frame.screenshot);
    }
    // Asked on frame 2, the screenshot must arrive on frame 3 only, so delivered should be exactly
    // {3}.
    if (number == 2) frame.commands.screenshot();
    frame.gui.request_repaint();
    return number >= 6 ? test::Script::Close : test::Script::Continue;
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(delivered, std::vector<int>{3});
  ASSERT_TRUE(shot.has_value());
  // The shot is in physical pixels: at 2 pixels per point, 320×200 points give 640×400.
  EXPECT_EQ(shot->width, static_cast<std::uint32_t>(320 * pixels_per_point));
  EXPECT_EQ(shot->height, static_cast<std::uint32_t>(200 * pixels_per_point));
  EXPECT_EQ(test::pixel_at(*shot, 5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(test::pixel_at(*shot, 319, 199), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST(WindowLoop, FrameTimeIsMonotonicSecondsFromTheStart) {
  VANTORI_REQUIRE_DISPLAY();
  std::vector<double> times;
  const auto ran = test::run_test_window({}, [&](FrameContext& frame, int number) {
    times.push_back(frame.time);
    EXPECT_EQ(frame.width, 320.0f);
    EXPECT_EQ(frame.height, 200.0f);
    frame.gui.request_repaint();
    // Frames 0 to 20 make 21 callbacks, matching the size check below.
    return number >= 20 ? test::Script::Close : test::Script::Continue;
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_EQ(times.size(), 21u);
  EXPECT_GE(times.front(), 0.0);
  EXPECT_LT(times.front(), 5.0);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]);
}

TEST(WindowLoop, ClipboardTextFromAWorkerThread) {
  VANTORI_REQUIRE_DISPLAY();
  const std::string text = "¿Qué tal? Año ñandú";
  std::thread worker;
  test::TestWindow window;
  window.on_create = [&](CreationContext& context) {
    worker = std::thread([gui = context.gui, text] {
      gui->copy_text(text);
      gui->request_repaint();
    });
  };
  std::string seen;
  const auto ran = test::run_test_window(window, [&](FrameContext& frame, int number) {
    const char* clip = ImGui::GetClipboardText();
    if (clip != nullptr) seen = clip;
    frame.gui.request_repaint();
    // Repaint requests keep the loop polling the clipboard; the 500-frame cap bounds a run in
    // which the text never shows up.
    return seen == text || number > 500 ? test::Script::Close : test::Script::Continue;
  });
  worker.join();
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(seen, text);
}

// A window manager that supports the check sets this root property, and xprop then prints a window
// id; without one the output lacks that text.
bool window_manager_running() {
  return test::run_child({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {})
             .out.find("window id") != std::string::npos;
}

TEST(WindowLoop, MinimiseIconifiesTheWindowAndStopsPainting) {
  VANTORI_REQUIRE_DISPLAY();
  if (!window_manager_running()) GTEST_SKIP() << "minimising needs a window manager";
  std::atomic<bool> asked{false};
  std::atomic<bool> iconic{false};
  std::atomic<bool> saw_minimised_frame{false};  // written by frames, read by the coordinator
  std::atomic<bool> given_up{false};
  bool glfw_iconified = false;
  std::thread coordinator;
  test::TestWindow window;
  window.on_create = [&](CreationContext& context) {
    coordinator = std::thread([&, gui = context.gui] {
      wait_for([&] { return asked.load(); });
      // Polls the window's WM_STATE through xprop until the manager reports it as Iconic.
      iconic = wait_for([] {
        const auto state =
            test::run_child({"/usr/bin/xprop", "-name", "vantori test window", "WM_STATE"}, {});
        return state.out.find("Iconic") != std::string::npos;
      });
      // While minimised, only explicit requests run frames.
      (void)wait_for([&] {
        // Asks for a frame on each poll, since a minimised window gets none otherwise.
        gui->request_repaint();
        return saw_minimised_frame.load();
      });
      // Whatever came of it, one more frame ends the run: a window that never minimised
      // would otherwise wait for input that never comes.
      given_up = true;
      gui->request_repaint();
    });
  };
  const auto ran = test::run_test_window(window, [&](FrameContext& frame, int number) {
    if (number == 3) {
      frame.commands.minimise();
      asked = true;
    }
    // After frame 3 the callback stops asking for frames, so later frames come only from the
    // coordinator's requests.
    if (number < 3) frame.gui.request_repaint();
    // Closes at the first frame that is both after the manager confirmed the iconic state and
    // flagged as minimised, then records GLFW's own view of it.
    if (iconic && frame.minimised) {
      saw_minimised_frame = true;
      glfw_iconified = glfwGetWindowAttrib(glfwGetCurrentContext(), GLFW_ICONIFIED) != 0;
      return test::Script::Close;
    }
    return given_up ? test::Script::Close : test::Script::Continue;
  });
  if (coordinator.joinable()) coordinator.join();
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_TRUE(iconic) << "WM_STATE never became Iconic";
  EXPECT_TRUE(saw_minimised_frame);
  EXPECT_TRUE(glfw_iconified);
}

TEST(WindowLoop, MinimumSizeHoldsUnderAWindowManager) {
  VANTORI_REQUIRE_DISPLAY();
  if (!window_manager_running()) GTEST_SKIP() << "size limits need a window manager";
  WindowOptions options;
  options.title = "vantori size test";
  options.width = 960;
  options.height = 600;
  options.min_width = 860;
  options.min_height = 540;
  int width = 0, height = 0;
  struct SizeApp final : App {
    int* width;
    int* height;
    int frame = 0;
    SizeApp(int* w, int* h) : width(w), height(h) {}
    void update_frame(FrameContext& f) override {
      GLFWwindow* window = glfwGetCurrentContext();
      // At frame 2 it asks GLFW for 400×300, below the 860×540 minimum, which the window manager
      // should refuse.
      if (frame == 2) glfwSetWindowSize(window, 400, 300);
      glfwGetWindowSize(window, width, height);
      // The 20 ms timed repaints keep frames coming until the 61st call closes the window, which
      // gives the manager time to apply the limit. The size read last is the one checked.
      f.gui.request_repaint_after(0.02);
      if (++frame > 60) f.commands.close();
    }
    std::array<float, 4> clear_color() const override { return {0, 0, 0, 1}; }
  };
  const auto ran = run_window("vantori-test", options, [&](CreationContext&) {
    return std::make_unique<SizeApp>(&width, &height);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_GE(width, 860);
  EXPECT_GE(height, 540);
}

}  // namespace
}  // namespace vantori
