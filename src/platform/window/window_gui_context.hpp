// The window's GuiContext: repaint requests, textures and the clipboard for any thread. The
// window's loop reads the repaint state on the GUI thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/window/gl_work_queue.hpp"
#include "platform/window/gui_context.hpp"

struct GLFWwindow;

namespace vantori {

class WindowGuiContext final : public GuiContext {
 public:
  using Clock = std::chrono::steady_clock;

  WindowGuiContext(std::shared_ptr<GlWorkQueue> queue, GLFWwindow* window);

  void request_repaint() override;
  void request_repaint_after(double seconds) override;
  void copy_text(std::string text) override;
  TextureHandle load_texture(std::string name, RgbaImage image, TextureOptions options) override;

  // GUI thread. Starting a frame answers every request made so far: the flag clears and so
  // does the deadline; requests made while the frame runs ask for the next one.
  [[nodiscard]] bool repaint_requested() const { return repaint_.load(); }
  [[nodiscard]] std::optional<Clock::time_point> repaint_deadline() const;
  void begin_frame();

  [[nodiscard]] const std::shared_ptr<GlWorkQueue>& queue() const { return queue_; }

 private:
  std::shared_ptr<GlWorkQueue> queue_;
  GLFWwindow* window_;  // used only by jobs, which run while the window lives
  std::atomic<bool> repaint_{true};
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace vantori
