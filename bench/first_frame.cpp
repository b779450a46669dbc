// Time from the call that opens the launcher's window to the end of its first painted frame
// (window and GL context, font baking, the application's whole constructor and the first
// frame), against a bare GLFW window with an OpenGL 3 context that clears and shows one frame,
// timed in the same run. Every start runs in a fresh process, as the program starts: a second
// window in one process finds its memory already mapped and its driver warm. Needs a display;
// without one it says so and exits 0.
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "main/launcher_main.hpp"
#include "platform/window/gl.hpp"
#include "state/config.hpp"
#include "support/child_process.hpp"
#include "support/refusing_servers.hpp"
#include "support/window_harness.hpp"

namespace vantori {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Wraps the launcher's application and closes the window once the first frame was shown.
class FirstFrame final : public App {
 public:
  FirstFrame(std::unique_ptr<App> app, Clock::time_point start, double& shown)
      : app_(std::move(app)), start_(start), shown_(shown) {}
  void update_frame(FrameContext& frame) override {
    if (frames_++ == 1) {  // the first frame has been painted and swapped
      shown_ = since(start_);
      frame.commands.close();
      return;
    }
    app_->update_frame(frame);
    frame.gui.request_repaint();
  }
  std::array<float, 4> clear_color() const override { return app_->clear_color(); }

 private:
  std::unique_ptr<App> app_;
  Clock::time_point start_;
  double& shown_;
  int frames_ = 0;
};

// A GLFW window with an OpenGL 3.2 core context, cleared and shown once.
double bare_window() {
  const auto start = Clock::now();
  if (glfwInit() != GLFW_TRUE) return -1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(960, 600, "bare", nullptr, nullptr);
  if (window == nullptr) return -1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  glfwPollEvents();
  glClearColor(0.03F, 0.03F, 0.03F, 1.0F);
  glClear(GL_COLOR_BUFFER_BIT);
  glfwSwapBuffers(window);
  glFinish();
  const double shown = since(start);
  glfwDestroyWindow(window);
  glfwTerminate();
  return shown;
}

}  // namespace
}  // namespace vantori

namespace {

// One start in this process: prints "shown <ms>" and the launcher's steps, ends the process.
[[noreturn]] void one_start(bool bare) {
  using namespace vantori;
  if (bare) {
    const double shown = bare_window();
    std::printf("shown %.1f\n", shown * 1e3);
    std::fflush(stdout);
    std::_Exit(shown < 0 ? 1 : 0);
  }
  double created = 0, shown = 0;
  const auto start = Clock::now();
  const auto ran = run_launcher(false, [&](std::unique_ptr<App> app) -> std::unique_ptr<App> {
    created = since(start);
    return std::make_unique<FirstFrame>(std::move(app), start, shown);
  });
  if (!ran) {
    std::fprintf(stderr, "bench_first_frame: %s\n", ran.error().c_str());
    std::_Exit(1);
  }
  std::printf("shown %.1f\ncreated %.1f\n", shown * 1e3, created * 1e3);
  std::fflush(stdout);
  std::_Exit(0);  // detached workers of the launcher may still run
}

// Runs one start in a child process and gives what it printed, by name.
std::map<std::string, double> child_start(const char* kind) {
  const auto result = vantori::test::run_child({"/proc/self/exe", kind}, {});
  std::map<std::string, double> figures;
  std::istringstream lines(result.out);
  std::string name;
  double value = 0;
  while (lines >> name >> value) figures[name] = value;
  if (result.exit_status != 0 || !figures.contains("shown")) {
    std::fprintf(stderr, "bench_first_frame: %s start failed: %s\n", kind, result.err.c_str());
    std::exit(1);
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantori;
  if (!test::have_display()) {
    std::puts("bench_first_frame: no DISPLAY, skipped (run it under Xvfb)");
    return 0;
  }
  // The launcher's start-up worker asks the servers at once: here they refuse on this machine.
  set_config(test::refusing_servers());
  if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) one_start(true);
  if (argc == 2 && std::strcmp(argv[1], "--launcher") == 0) one_start(false);

  // A fresh HOME: the constructor reads no player's settings.
  const auto home = std::filesystem::temp_directory_path() / "vantori-bench-first-frame";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);

  constexpr int k_runs = 12;
  double best = 1e9, total = 0, bare_best = 1e9, bare_total = 0;
  for (int run = 0; run < k_runs; ++run) {
    const double bare = child_start("--bare")["shown"] / 1e3;
    auto launcher = child_start("--launcher");
    const double shown = launcher["shown"] / 1e3;
    std::printf(
        "run %d: bare window %.0f ms; launcher: window, context, fonts and application object "
        "ready at %.0f ms, first frame shown at %.0f ms\n",
        run + 1, bare * 1e3, launcher["created"], shown * 1e3);
    std::fflush(stdout);
    best = std::min(best, shown);
    total += shown;
    bare_best = std::min(bare_best, bare);
    bare_total += bare;
  }
  std::printf("bare window: best %.0f ms, mean %.0f ms\n", bare_best * 1e3,
              bare_total / k_runs * 1e3);
  std::printf("launcher start to first frame: best %.0f ms, mean %.0f ms over %d runs\n",
              best * 1e3, total / k_runs * 1e3, k_runs);
  std::printf("ratio (means): %.2f; ratio (best): %.2f\n", total / bare_total, best / bare_best);
  return 0;
}
