#include "platform/window/run_window.hpp"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "platform/fonts/fallback_glyphs.hpp"
#include "platform/fonts/pixel_font_atlas.hpp"
#include "platform/fonts/pixel_fonts.hpp"
#include "platform/heap/start_up_heap.hpp"
#include "platform/window/cursors.hpp"
#include "platform/window/font_texture.hpp"
#include "platform/window/gl.hpp"
#include "platform/window/gl_driver_preload.hpp"
#include "platform/window/keyboard_queue.hpp"
#include "platform/window/pointer_queue.hpp"
#include "platform/window/premultiplied_paint.hpp"
#include "platform/window/window_gui_context.hpp"

namespace vantori {

namespace {

using Clock = std::chrono::steady_clock;

// ImGui settles hover, click and release states over the frames after an input event.
constexpr int k_frames_after_input = 3;

// Fallback glyphs baked between two frames, at most: a few milliseconds, so a text full of new
// characters at several sizes comes in over a few frames rather than in one long pause.
constexpr int k_fallback_glyphs_per_frame = 64;

// Ends what run_window set up, in reverse order; `with_gl_backend` once the OpenGL backend is up.
void tear_down(GLFWwindow* window, bool with_gl_backend) {
  if (with_gl_backend) ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
}

// The font atlas for screens of `density`, up to `last` pixels (0: every size), baked on a
// thread of its own.
std::future<std::unique_ptr<ImFontAtlas>> bake_atlas(float density, int last = 0) {
  return std::async(std::launch::async, [density, last] {
    return bake_pixel_font_atlas(density, pixel_font_bake_parts(), last);
  });
}

// The sizes of the pixel font for `density` that `atlas` still lacks; none when first > last.
struct MissingSizes {
  int first = 0;
  int last = -1;
  [[nodiscard]] bool any() const { return first <= last; }
};

MissingSizes missing_sizes(const ImFontAtlas& atlas, float density) {
  const int largest = atlas.Fonts.empty() ? 0 : static_cast<int>(atlas.Fonts.back()->FontSize);
  return {largest + 1, pixel_font_sizes(density).last};
}

// GLFW reports errors through a callback without user data; each thread keeps its own last one.
thread_local std::string t_last_error;

void record_error(int code, const char* description) {
  const char* kind = "Error";
  switch (code) {
    case GLFW_NOT_INITIALIZED:
      kind = "NotInitialized";
      break;
    case GLFW_NO_CURRENT_CONTEXT:
      kind = "NoCurrentContext";
      break;
    case GLFW_INVALID_ENUM:
      kind = "InvalidEnum";
      break;
    case GLFW_INVALID_VALUE:
      kind = "InvalidValue";
      break;
    case GLFW_OUT_OF_MEMORY:
      kind = "OutOfMemory";
      break;
    case GLFW_API_UNAVAILABLE:
      kind = "ApiUnavailable";
      break;
    case GLFW_VERSION_UNAVAILABLE:
      kind = "VersionUnavailable";
      break;
    case GLFW_PLATFORM_ERROR:
      kind = "PlatformError";
      break;
    case GLFW_FORMAT_UNAVAILABLE:
      kind = "FormatUnavailable";
      break;
    case GLFW_NO_WINDOW_CONTEXT:
      kind = "NoWindowContext";
      break;
    default:
      break;
  }
  t_last_error = fmt::format("{}: {}", kind, description != nullptr ? description : "");
}

std::string failure(const char* step) {
  std::string text = fmt::format("{} failed", step);
  if (!t_last_error.empty()) text += ": " + t_last_error;
  t_last_error.clear();
  return text;
}

// What the GLFW callbacks reach through the window's user pointer.
struct InputState {
  int frames_due = k_frames_after_input;
  KeyboardQueue keyboard;  // ImGui's backend sees the key events too, but keeps only states
  PointerQueue pointer;    // and reads the pointer only when a frame starts
};

InputState& input_of(GLFWwindow* window) {
  return *static_cast<InputState*>(glfwGetWindowUserPointer(window));
}

void note_input(GLFWwindow* window) {
  input_of(window).frames_due = k_frames_after_input;
}

void note_key(GLFWwindow* window, int key, int, int action, int) {
  if (action != GLFW_REPEAT) input_of(window).keyboard.record_key(key, action == GLFW_PRESS);
  note_input(window);
}

void note_character(GLFWwindow* window, unsigned int codepoint) {
  input_of(window).keyboard.record_character(codepoint);
  note_input(window);
}

// Installed before ImGui's backend, which chains to them for the events it handles itself.
// Characters and wheel turns are not among them: see take_queued_input.
void install_input_callbacks(GLFWwindow* window) {
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { note_input(w); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
    if (entered == 0)
      input_of(w).pointer.record_leave();
    else
      input_of(w).pointer.record_enter();
    note_input(w);
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
    input_of(w).pointer.record_button(button, action == GLFW_PRESS);
    note_input(w);
  });
  glfwSetKeyCallback(window, note_key);
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    input_of(w).pointer.record_move(x, y);
    note_input(w);
  });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { note_input(w); });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { note_input(w); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { note_input(w); });
  glfwSetWindowIconifyCallback(window, [](GLFWwindow* w, int) { note_input(w); });
  glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float, float) { note_input(w); });
}

// Installed after ImGui's backend, in place of its character and scroll callbacks: those would
// hand each character and wheel turn to ImGui at once, ahead of the key presses and pointer
// events still waiting in the queues (a turn after a click would scroll what lies under the
// click). Its shutdown puts back the callbacks it found, none.
void take_queued_input(GLFWwindow* window) {
  glfwSetCharCallback(window, note_character);
  glfwSetScrollCallback(window, [](GLFWwindow* w, double dx, double dy) {
    input_of(w).pointer.record_wheel(dx, dy);
    note_input(w);
  });
}

class Commands final : public WindowCommands {
 public:
  void close() override { close_ = true; }
  void minimise() override { minimise_ = true; }
  void screenshot() override { screenshot_ = true; }

  bool close_ = false;
  bool minimise_ = false;
  bool screenshot_ = false;
};

// The back buffer as painted, rows from the top, opaque (the window shows no transparency).
RgbaImage read_back_buffer(int width, int height) {
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(std::max(width, 0));
  image.height = static_cast<std::uint32_t>(std::max(height, 0));
  const std::size_t row = std::size_t{image.width} * 4;
  std::vector<std::uint8_t> bottom_up(row * image.height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  image.pixels.resize(bottom_up.size());
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(bottom_up.data() + (image.height - 1 - y) * row, row,
                image.pixels.data() + y * row);
  }
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

void set_icon(GLFWwindow* window, const std::optional<RgbaImage>& icon) {
  if (!icon || icon->width == 0 || icon->height == 0 ||
      icon->pixels.size() < std::size_t{icon->width} * icon->height * 4) {
    return;
  }
  GLFWimage image{static_cast<int>(icon->width), static_cast<int>(icon->height),
                  const_cast<unsigned char*>(icon->pixels.data())};
  glfwSetWindowIcon(window, 1, &image);
  t_last_error.clear();  // macOS and Wayland refuse window icons; not a failure
}

// The loop: sleep until something asks for a frame, then paint one.
class Loop {
 public:
  Loop(GLFWwindow* window, std::shared_ptr<WindowGuiContext> gui, App& app, StartUpHeap& heap,
       FallbackGlyphs& fallback, MissingSizes late_sizes)
      : window_(window),
        gui_(std::move(gui)),
        app_(app),
        heap_(heap),
        fallback_(fallback),
        late_sizes_(late_sizes),
        start_(Clock::now()) {}

  void run() {
    while (!glfwWindowShouldClose(window_)) {
      if (shown_ && late_sizes_.any() && !frame_due()) add_late_sizes();
      wait();
      gui_->queue()->drain();
      if (glfwWindowShouldClose(window_)) break;
      if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) {
        // Nothing is painted while minimised (a hidden window's buffer swap may block). Explicit
        // repaint requests still run the application, so workers' results are taken in.
        if (gui_->repaint_requested()) {
          if (!paint(false)) break;
          bake_fallback_glyphs();
        } else {
          glfwWaitEvents();
        }
        continue;
      }
      if (!frame_due()) continue;
      if (!paint(true)) break;
      bake_fallback_glyphs();
    }
  }

 private:
  InputState& input() { return input_of(window_); }

  bool frame_due() {
    if (gui_->repaint_requested() || input().frames_due > 0 || input().keyboard.pending() ||
        input().pointer.pending() || shot_pending_)
      return true;
    const auto deadline = gui_->repaint_deadline();
    return deadline && *deadline <= Clock::now();
  }

  void wait() {
    if (frame_due()) {
      glfwPollEvents();
      return;
    }
    if (const auto deadline = gui_->repaint_deadline()) {
      const double seconds = std::chrono::duration<double>(*deadline - Clock::now()).count();
      glfwWaitEventsTimeout(std::max(seconds, 0.0));
    } else {
      glfwWaitEvents();
    }
  }

  // Between two frames: characters the last frame's texts lacked get their glyphs, and the next
  // frame draws them.
  void bake_fallback_glyphs() {
    if (!fallback_.pending()) return;
    if (const auto rows = fallback_.bake(k_fallback_glyphs_per_frame))
      update_font_texture(*ImGui::GetIO().Fonts, rows->top, rows->count, rows->coverage);
    gui_->request_repaint();
  }

  // The font sizes the first frame did not need, baked into the atlas and its texture made anew.
  // On this thread, as ImGui's allocator counts into its context; between frames, when nothing
  // else is due.
  void add_late_sizes() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const bool locked = std::exchange(atlas.Locked, false);  // between frames: nothing reads it
    auto part = bake_pixel_font_part(atlas, late_sizes_.first, late_sizes_.last);
    append_pixel_font_part(atlas, *part);
    upload_font_texture(atlas);
    const ChangedRows rows = fallback_.rows();
    update_font_texture(atlas, rows.top, rows.count, rows.coverage);
    atlas.ClearTexData();  // the GPU holds the atlas now
    atlas.Locked = locked;
    late_sizes_ = {};
    gui_->request_repaint();
  }

  // Runs one frame and, when `present`, paints it; false when the application closed the window.
  bool paint(bool present) {
    gui_->begin_frame();
    InputState& state = input();
    if (state.frames_due > 0) --state.frames_due;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    state.keyboard.next_frame();
    hand_to_imgui(state.keyboard, ImGui::GetIO());
    hand_to_imgui(state.pointer, ImGui::GetIO());
    ImGui::NewFrame();

    int width = 0, height = 0, fb_width = 0, fb_height = 0;
    glfwGetWindowSize(window_, &width, &height);
    glfwGetFramebufferSize(window_, &fb_width, &fb_height);
    FrameContext frame{
        .gui = *gui_,
        .gui_handle = gui_,
        .commands = commands_,
        .time = std::chrono::duration<double>(Clock::now() - start_).count(),
        .width = static_cast<float>(width),
        .height = static_cast<float>(height),
        .pixels_per_point = width > 0 ? static_cast<float>(fb_width) / width : 1.0f,
        .minimised = !present,
        .screenshot = std::exchange(delivered_shot_, std::nullopt),
    };
    app_.update_frame(frame);
    ImGui::Render();
    if (commands_.close_) {
      glfwSetWindowShouldClose(window_, GLFW_TRUE);
      return false;
    }

    if (!present) return true;

    cursors_.show(window_, ImGui::GetMouseCursor());
    glViewport(0, 0, fb_width, fb_height);
    const auto clear = app_.clear_color();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImDrawData* draw_data = ImGui::GetDrawData();
    prepare_premultiplied(*draw_data);
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);

    if (commands_.screenshot_) {
      commands_.screenshot_ = false;
      if (!delivered_shot_) delivered_shot_ = read_back_buffer(fb_width, fb_height);
    }
    shot_pending_ = delivered_shot_.has_value();
    glfwSwapBuffers(window_);
    shown_ = true;
    heap_.return_unused();  // the start-up's allocations are done: once, after the first frame
    if (commands_.minimise_) {
      commands_.minimise_ = false;
      glfwIconifyWindow(window_);
    }
    return true;
  }

  GLFWwindow* window_;
  std::shared_ptr<WindowGuiContext> gui_;
  App& app_;
  StartUpHeap& heap_;
  FallbackGlyphs& fallback_;
  MissingSizes late_sizes_;  // baked once the first frame has been shown
  bool shown_ = false;       // a frame has been painted
  Clock::time_point start_;
  Commands commands_;
  Cursors cursors_;
  bool shot_pending_ = false;                // a picture waits to be handed over on the next frame
  std::optional<RgbaImage> delivered_shot_;  // captured at the end of the frame that asked
};

}  // namespace

std::expected<void, std::string> run_window(const std::string& app_name,
                                            const WindowOptions& options,
                                            const AppCreator& create) {
  // Three things run beside GLFW's start and the making of the window and its context: the GL
  // driver's loading, which that context would otherwise do first; the heap's pages for the
  // first GL work; and the fonts.
  GlDriverPreload driver;
  StartUpHeap heap(options.start_up_heap_bytes);

  // Fonts: the pixel font at every size, rasterised for the screen's pixel density. Baking takes
  // about as long as starting GLFW and making the window and its context, so it runs beside them,
  // for one pixel per point; when the monitor says otherwise a bake for its density starts at
  // once, and a window that lands on a screen of yet another density bakes again below. (A
  // future of std::async waits for its thread when it goes.)
  float baked_density = 1.0f;
  auto first_bake = bake_atlas(baked_density, options.first_frame_font_pixels);
  std::future<std::unique_ptr<ImFontAtlas>> monitor_bake;

  glfwSetErrorCallback(record_error);
  t_last_error.clear();
  if (glfwInit() != GLFW_TRUE) return std::unexpected(failure("glfwInit"));

  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    float sx = 1.0f, sy = 1.0f;
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    if (sx > 0.0f && sx != baked_density) {
      baked_density = sx;
      monitor_bake = bake_atlas(baked_density);
    }
  }
  t_last_error.clear();  // no monitor (a bare X server) is not a failure

  // Setup window: OpenGL 3.2 core (what macOS offers), no depth, stencil or multisampling.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, app_name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_name.c_str());
  glfwWindowHintString(GLFW_COCOA_FRAME_NAME, app_name.c_str());
  GLFWwindow* window =
      glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    auto text = failure("glfwCreateWindow");
    glfwTerminate();
    return std::unexpected(text);
  }
  glfwMakeContextCurrent(window);
  driver.release();  // loaded, and held by the context's driver from here on
  heap.release();    // the GL work starts here
  glfwSwapInterval(options.vsync ? 1 : 0);
  if (options.min_width > 0 || options.min_height > 0) {
    glfwSetWindowSizeLimits(window, options.min_width > 0 ? options.min_width : GLFW_DONT_CARE,
                            options.min_height > 0 ? options.min_height : GLFW_DONT_CARE,
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
  if (options.icon) set_icon(window, options.icon());
  InputState input;
  glfwSetWindowUserPointer(window, &input);
  install_input_callbacks(window);

  // Setup Dear ImGui context: no ini or log files; the window sets the pointer shapes itself.
  int width = 0, height = 0, fb_width = 0, fb_height = 0;
  glfwGetWindowSize(window, &width, &height);
  glfwGetFramebufferSize(window, &fb_width, &fb_height);
  const float density = width > 0 ? static_cast<float>(fb_width) / width : 1.0f;
  std::unique_ptr<ImFontAtlas> atlas = (monitor_bake.valid() ? monitor_bake : first_bake).get();
  // No bake may run once ImGui's context exists: ImGui's allocator counts into the context. The
  // first bake, when unused, started earlier: it is usually done by now.
  if (first_bake.valid()) first_bake.wait();
  if (density != baked_density) atlas = bake_pixel_font_atlas(density, pixel_font_bake_parts());
  // A window larger than asked for may draw larger text on its first frame.
  MissingSizes late_sizes = missing_sizes(*atlas, density);
  if (late_sizes.any() && width > options.width && height > options.height) {
    auto part = bake_pixel_font_part(*atlas, late_sizes.first, late_sizes.last);
    append_pixel_font_part(*atlas, *part);
    late_sizes = {};
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext(atlas.get());  // the atlas outlives the context: it is freed after it
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  take_queued_input(window);
  if (!ImGui_ImplOpenGL3_Init("#version 150")) {
    tear_down(window, false);
    return std::unexpected(std::string("ImGui_ImplOpenGL3_Init failed: no usable OpenGL 3.2"));
  }

  io.DisplayFramebufferScale = ImVec2(density, density);
  io.FontDefault = pixel_font(16.0f).font;
  // Shaders, buffers and the atlas texture now; left to the first frame, the backend would
  // convert the atlas to RGBA first.
  if (!create_gl_objects(*io.Fonts)) {
    tear_down(window, true);
    return std::unexpected(std::string("ImGui_ImplOpenGL3_CreateDeviceObjects failed"));
  }
  if (!late_sizes.any()) io.Fonts->ClearTexData();  // the GPU holds the atlas now
  FallbackGlyphs fallback(*io.Fonts, fallback_glyph_rows(density));
  FallbackGlyphs::install(&fallback);

  auto queue =
      std::make_shared<GlWorkQueue>(std::this_thread::get_id(), [] { glfwPostEmptyEvent(); });
  auto gui = std::make_shared<WindowGuiContext>(queue, window);
  {
    CreationContext creation{gui};
    std::unique_ptr<App> app = create(creation);
    Loop(window, gui, *app, heap, fallback, late_sizes).run();
    app.reset();  // frees its textures while the context lives
  }

  // Cleanup, in reverse order of setup.
  queue->drain();
  queue->shut_down();
  FallbackGlyphs::install(nullptr);
  tear_down(window, true);
  return {};
}

}  // namespace vantori
