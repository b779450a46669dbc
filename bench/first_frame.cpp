// Time from the call that opens the launcher's window to the end of its first painted frame:
// window and GL context, font baking, the application's creation (picture decoding and
// upload) and the first frame. Needs a display; without one it says so and exits 0.
#include <chrono>
#include <cstdio>
#include <memory>

#include "main/launcher_main.hpp"
#include "platform/run_window.hpp"
#include "support/window_harness.hpp"

namespace vantori {
namespace {

using Clock = std::chrono::steady_clock;

// Wraps the launcher's application and closes the window once the first frame was shown.
class FirstFrame final : public App {
 public:
  FirstFrame(std::unique_ptr<App> app, Clock::time_point start, double& created, double& shown)
      : app_(std::move(app)), start_(start), created_(created), shown_(shown) {
    created_ = seconds();
  }
  void update_frame(FrameContext& frame) override {
    if (frames_++ == 1) {  // the first frame has been painted and swapped
      shown_ = seconds();
      frame.commands.close();
      return;
    }
    app_->update_frame(frame);
    frame.gui.request_repaint();
  }
  std::array<float, 4> clear_color() const override { return app_->clear_color(); }

 private:
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  std::unique_ptr<App> app_;
  Clock::time_point start_;
  double& created_;
  double& shown_;
  int frames_ = 0;
};

}  // namespace
}  // namespace vantori

int main() {
  using namespace vantori;
  if (!test::have_display()) {
    std::puts("bench_first_frame: no DISPLAY, skipped (run it under Xvfb)");
    return 0;
  }
  constexpr int k_runs = 5;
  double best = 1e9;
  double total = 0;
  for (int run = 0; run < k_runs; ++run) {
    double created = 0, shown = 0;
    const auto start = Clock::now();
    const auto ran = run_window(
        launcher_title(), launcher_window_options(),
        [&](CreationContext& context) -> std::unique_ptr<App> {
          const double opened = std::chrono::duration<double>(Clock::now() - start).count();
          std::printf("  window, context and fonts: %.0f ms\n", opened * 1e3);
          return std::make_unique<FirstFrame>(create_app(context, false), start, created, shown);
        });
    if (!ran) {
      std::fprintf(stderr, "bench_first_frame: %s\n", ran.error().c_str());
      return 1;
    }
    std::printf("run %d: app created at %.0f ms, first frame shown at %.0f ms\n", run + 1,
                created * 1e3, shown * 1e3);
    best = std::min(best, shown);
    total += shown;
  }
  std::printf("start to first frame: best %.0f ms, mean %.0f ms over %d runs\n", best * 1e3,
              total / k_runs * 1e3, k_runs);
  return 0;
}
