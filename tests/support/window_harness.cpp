/*
 * Runs a scripted App in a real window. run_test_window wraps a FrameScript in ScriptApp, which
 * numbers frames from 0 and closes the window when the script returns Close. capture_window builds
 * such a script: it draws, asks for a screenshot at frame settle_frames, and closes on the first
 * later frame that carries it. The pixel helpers then read and compare the captured RGBA bytes.
 */
#include "support/window_harness.hpp"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <optional>

#include "platform/window/run_window.hpp"

namespace vantori::test {

namespace {

class ScriptApp final : public App {
 public:
  ScriptApp(FrameScript script, std::array<float, 4> clear)
      : script_(std::move(script)), clear_(clear) {}

  void update_frame(FrameContext& frame) override {
    // Post-increment: the first frame gets 0.
    if (script_(frame, frame_number_++) == Script::Close) frame.commands.close();
  }
  std::array<float, 4> clear_color() const override { return clear_; }

 private:
  FrameScript script_;
  std::array<float, 4> clear_;
  int frame_number_ = 0;
};

}  // namespace

std::expected<void, std::string> run_test_window(const TestWindow& window, FrameScript script) {
  WindowOptions options;
  options.title = "vantori test window";
  options.width = window.width;
  options.height = window.height;
  return run_window("vantori-test", options, [&](CreationContext& context) {
    if (window.on_create) window.on_create(context);
    return std::make_unique<ScriptApp>(std::move(script), window.clear);
  });
}

std::expected<RgbaImage, std::string> capture_window(const TestWindow& window,
                                                     std::function<void(FrameContext&, int)> draw,
                                                     int settle_frames) {
  std::optional<RgbaImage> shot;
  auto ran = run_test_window(window, [&](FrameContext& frame, int number) {
    // Checked before drawing: the screenshot asked for at frame settle_frames arrives on a later
    // frame. With the default 3, frames 0 to 3 draw and the picture closes the run afterwards.
    if (frame.screenshot) {
      shot = std::move(frame.screenshot);
      return Script::Close;
    }
    draw(frame, number);
    if (number == settle_frames) frame.commands.screenshot();
    // Keeps frames coming without input, so the frame carrying the screenshot is reached.
    frame.gui.request_repaint();
    return Script::Continue;
  });
  if (!ran) return std::unexpected(ran.error());
  if (!shot) return std::unexpected(std::string("the window closed without a screenshot"));
  return std::move(*shot);
}

void move_pointer(float x, float y) {
  // The runner keeps its window's context current on the GUI thread.
  if (GLFWwindow* window = glfwGetCurrentContext()) glfwSetCursorPos(window, x, y);
}

std::array<std::uint8_t, 4> pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  std::array<std::uint8_t, 4> out{};
  // Outside the image the result is all zeros.
  if (x >= image.width || y >= image.height) return out;
  // Widened before multiplying so large images do not overflow. For width 320 at (2, 1):
  // (1*320+2)*4 = 1288.
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  for (int c = 0; c < 4; ++c) out[c] = image.pixels[at + c];
  return out;
}

std::string rgb_text(std::array<std::uint8_t, 4> pixel) {
  return "(" + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
         std::to_string(pixel[2]) + ")";
}

bool near_colour(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b, int tolerance) {
  for (int c = 0; c < 4; ++c) {
    // int keeps the difference signed. Alpha is compared too.
    if (std::abs(int{a[c]} - int{b[c]}) > tolerance) return false;
  }
  return true;
}

}  // namespace vantori::test
