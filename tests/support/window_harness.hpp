// Running test code inside a real window (needs an X display, e.g. Xvfb). Main thread only;
// one window at a time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "images/rgba_image.hpp"
#include "platform/window/app.hpp"

namespace vantori::test {

[[nodiscard]] inline bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// Skips the current test when no display is there to open windows on.
#define VANTORI_REQUIRE_DISPLAY()                                                           \
  do {                                                                                      \
    if (!::vantori::test::have_display()) GTEST_SKIP() << "no DISPLAY to open a window on"; \
  } while (0)

enum class Script { Continue, Close };

// Called on every frame the window runs; frame numbers count from 0. Closing ends the run.
using FrameScript = std::function<Script(FrameContext& frame, int frame_number)>;

struct TestWindow {
  int width = 320;  // points
  int height = 200;
  std::array<float, 4> clear{0.0f, 0.0f, 0.0f, 1.0f};
  std::function<void(CreationContext&)> on_create;  // before the first frame
};

// Opens the window and runs the script until it closes the window. The window's own errors
// (no display, no GL context) come back as the text.
[[nodiscard]] std::expected<void, std::string> run_test_window(const TestWindow& window,
                                                               FrameScript script);

// Calls `draw` on every frame, asking for frames continuously, takes a screenshot once
// `settle_frames` frames have been drawn and gives the picture. `draw` gets the frame number.
[[nodiscard]] std::expected<RgbaImage, std::string> capture_window(
    const TestWindow& window, std::function<void(FrameContext&, int)> draw, int settle_frames = 3);

// Moves the pointer to (x, y) points inside the current window; the next frame sees it there.
// Call inside a frame.
void move_pointer(float x, float y);

// The RGBA bytes of one pixel.
[[nodiscard]] std::array<std::uint8_t, 4> pixel_at(const RgbaImage& image, std::uint32_t x,
                                                   std::uint32_t y);

// "(r,g,b)" of one pixel, for failure messages.
[[nodiscard]] std::string rgb_text(std::array<std::uint8_t, 4> pixel);

// True when every channel of `a` is within `tolerance` of `b`.
[[nodiscard]] bool near_colour(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b,
                               int tolerance);

}  // namespace vantori::test
