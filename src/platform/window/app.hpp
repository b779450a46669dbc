// What the window asks of the application and what it hands it each frame.
//
// The window (run_window) owns the event loop, the OpenGL context and Dear ImGui. It calls the
// application creator once, after the fonts are baked and before the first frame, then
// `App::update_frame` once per painted frame and `App::clear_color` before each paint. Between
// frames the loop sleeps: a frame is painted only for input (plus a few frames after it, which
// ImGui needs to settle hover and release states), for `GuiContext::request_repaint`, when a
// `request_repaint_after` delay runs out, and while a screenshot is pending. While the window
// is minimised only `request_repaint` runs frames, and they are not painted.
//
// Inside update_frame the application draws with ImGui directly (ImGui::NewFrame has run; the
// window calls ImGui::Render after it returns). Input comes from ImGui::GetIO(); key presses and
// releases reach it one frame apart even when both came between two frames, typed characters
// in the frame of the key press that typed them (KeyboardQueue), and the loop runs frames until
// every one has been shown.
//
// Everything here is GUI-thread only, except the GuiHandle, which any thread may use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "images/rgba_image.hpp"
#include "platform/window/gui_context.hpp"

namespace vantori {

// Commands to the window; they take effect when the current frame ends. GUI thread only.
class WindowCommands {
 public:
  virtual ~WindowCommands() = default;
  // Ends the event loop after this frame; the frame is not shown.
  virtual void close() = 0;
  // Iconifies the window (needs a window manager that honours it).
  virtual void minimise() = 0;
  // Captures this frame as painted; the picture arrives in `FrameContext::screenshot` of a
  // later frame. Asking again before it arrived changes nothing.
  virtual void screenshot() = 0;
};

struct FrameContext {
  GuiContext& gui;
  GuiHandle gui_handle;  // the same context, for handing to worker threads
  WindowCommands& commands;
  double time = 0.0;   // seconds since the window opened, monotonic
  float width = 0.0f;  // window inner size in points
  float height = 0.0f;
  float pixels_per_point = 1.0f;  // framebuffer pixels per point (2 on a Retina screen)
  bool minimised = false;         // this frame runs for a repaint request and is not shown
  // The window's picture asked for with `commands.screenshot()`: RGBA, rows from the top, in
  // physical pixels, opaque. Present on the first frame after the capture, once.
  std::optional<RgbaImage> screenshot;
};

class App {
 public:
  virtual ~App() = default;
  virtual void update_frame(FrameContext& frame) = 0;
  // Red, green, blue, alpha (premultiplied, 0 to 1) under everything the frame paints.
  [[nodiscard]] virtual std::array<float, 4> clear_color() const = 0;
};

// What the creator gets: the context that the application and its workers keep.
struct CreationContext {
  GuiHandle gui;
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

struct WindowOptions {
  std::string title;
  int width = 960;  // inner size in points
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  // Asked for once the window exists, so that its decoding can run beside the window's start.
  std::function<std::optional<RgbaImage>()> icon;
  bool vsync = true;
  // The largest text, in pixels at one pixel per point, that the first frame of a window of this
  // size draws: larger sizes of the pixel font are baked once that frame has been shown, when
  // the window has nothing else to do. 0: every size before the first frame.
  int first_frame_font_pixels = 0;
  // Heap memory made ready, while the window starts, for the GUI thread's first GL work (see
  // StartUpHeap); 0 for none.
  std::size_t start_up_heap_bytes = 0;
};

}  // namespace vantori
