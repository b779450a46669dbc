/*
 * Implements the window's GuiContext: repaint asks set an atomic flag or an earliest deadline held
 * under a mutex, and the loop reads both with repaint_requested and repaint_deadline, then clears
 * them with begin_frame. Clipboard and texture work go through the GlWorkQueue to the GUI thread.
 */
#include "platform/window/window_gui_context.hpp"

#include <GLFW/glfw3.h>

#include <cmath>

#include "platform/window/gl_texture.hpp"

namespace vantori {

WindowGuiContext::WindowGuiContext(std::shared_ptr<GlWorkQueue> queue, GLFWwindow* window)
    : queue_(std::move(queue)), window_(window) {}

void WindowGuiContext::request_repaint() {
  repaint_.store(true);
  // The GUI thread itself is not waiting: the loop reads the flag after the frame.
  if (!queue_->on_gui_thread()) queue_->wake();
}

void WindowGuiContext::request_repaint_after(double seconds) {
  if (std::isnan(seconds)) return;
  // Keep the earliest ask; a huge delay is as good as none.
  const double capped = std::clamp(seconds, 0.0, 3600.0);
  const auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(capped));
  {
    std::lock_guard lock(mutex_);
    // An ask for 2 s after one for 0.5 s leaves the 0.5 s deadline.
    if (deadline_ && *deadline_ <= at) return;
    deadline_ = at;
  }
  if (!queue_->on_gui_thread()) queue_->wake();
}

void WindowGuiContext::copy_text(std::string text) {
  // GLFW's clipboard calls belong on the main thread, so the set runs as a queued job.
  queue_->run_on_gui(
      [window = window_, text = std::move(text)] { glfwSetClipboardString(window, text.c_str()); });
}

TextureHandle WindowGuiContext::load_texture(std::string name, RgbaImage image,
                                             TextureOptions options) {
  return GlTexture::create(queue_, std::move(name), std::move(image), options);
}

std::optional<WindowGuiContext::Clock::time_point> WindowGuiContext::repaint_deadline() const {
  std::lock_guard lock(mutex_);
  return deadline_;
}

void WindowGuiContext::begin_frame() {
  repaint_.store(false);
  std::lock_guard lock(mutex_);
  deadline_.reset();
}

}  // namespace vantori
