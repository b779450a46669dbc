// The launcher screen's own CPU work per frame at 960 x 600 (update_frame: the shared-state
// copies, palette, visuals and every shape of the screen; the GPU driver's work is not counted),
// and the whole process's CPU use while the window idles with the video off; last the options
// page with an install folder of 200,000 characters, in UTF-8 and not (as a folder dialog or
// HOME may give it), on one line and as 100,000 lines of one character each. Needs a display;
// without one it says so and exits 0.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event.hpp"
#include "main/launcher_app.hpp"
#include "main/launcher_main.hpp"
#include "platform/window/run_window.hpp"
#include "state/config.hpp"
#include "state/shared_state.hpp"
#include "support/refusing_servers.hpp"
#include "support/window_harness.hpp"
#include "text/utf8.hpp"

namespace vantori {
namespace {

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto secs = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return secs(usage.ru_utime) + secs(usage.ru_stime);
}

// Phase 1: 300 frames asked for back to back, each update_frame timed on the GUI thread's CPU
// clock. Phase 2: 3 s without asking for frames, then 3 s more whose process CPU time is
// reported.
struct Results {
  std::vector<double> samples;  // seconds of GUI-thread CPU per update_frame
  double idle_cpu = 0;          // seconds of process CPU while idle
  int idle_frames = 0;
};

class Measured final : public App {
 public:
  Measured(std::unique_ptr<App> app, Results& out) : app_(std::move(app)), out_(out) {}
  void update_frame(FrameContext& frame) override {
    ++frames_;
    if (frames_ <= k_warmup + k_timed) {
      const double before = thread_cpu_seconds();
      app_->update_frame(frame);
      if (frames_ > k_warmup) out_.samples.push_back(thread_cpu_seconds() - before);
      frame.gui.request_repaint();
      if (frames_ == k_warmup + k_timed) {
        idle_from_ = std::chrono::steady_clock::now();
        idle_cpu_from_ = process_cpu_seconds();
        idle_frames_from_ = frames_;
        frame.gui.request_repaint_after(k_idle_seconds);
      }
      return;
    }
    app_->update_frame(frame);
    const double idle =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - idle_from_).count();
    if (idle >= k_idle_seconds && !settled_) {
      // The first span still holds the start-up threads' work; measure a second one.
      settled_ = true;
      idle_from_ = std::chrono::steady_clock::now();
      idle_cpu_from_ = process_cpu_seconds();
      idle_frames_from_ = frames_;
      frame.gui.request_repaint_after(k_idle_seconds);
    } else if (idle >= k_idle_seconds) {
      out_.idle_cpu = process_cpu_seconds() - idle_cpu_from_;
      out_.idle_frames = frames_ - idle_frames_from_ - 1;
      frame.commands.close();
    } else {
      frame.gui.request_repaint_after(k_idle_seconds - idle);
    }
  }
  std::array<float, 4> clear_color() const override { return app_->clear_color(); }

  static constexpr int k_warmup = 30;
  static constexpr int k_timed = 300;
  static constexpr double k_idle_seconds = 3.0;

 private:
  std::unique_ptr<App> app_;
  Results& out_;
  int frames_ = 0;
  bool settled_ = false;
  std::chrono::steady_clock::time_point idle_from_;
  double idle_cpu_from_ = 0;
  int idle_frames_from_ = 0;
};

enum class Encoding { Utf8, Broken, Lines, BrokenLines };

// A folder path of `length` characters, some of them two bytes long; or, not UTF-8, some of
// them broken bytes (each shown as one character); or lines of one letter, or of one broken
// byte.
std::string long_folder(std::size_t length, Encoding encoding) {
  auto piece_of = [](Encoding e) -> std::string_view {
    switch (e) {
      case Encoding::Utf8:
        return "/Vantori Launcher/año ñandú";
      case Encoding::Broken:
        return "/Vantori\xff Launcher/a\xf1o \xc3/\x80\x80";
      case Encoding::Lines:
        return "a\n";
      case Encoding::BrokenLines:
        break;
    }
    return "\xff\n";
  };
  const std::string_view piece = piece_of(encoding);
  std::string folder;
  std::size_t characters = 0;
  for (std::size_t i = 0; characters < length;) {
    const std::size_t n = std::max<std::size_t>(1, utf8_sequence_length(piece, i));
    folder += piece.substr(i, n);
    ++characters;
    i = (i + n) % piece.size();
  }
  return folder;
}

// An active event named `name` whose code is stored, without its picture, so the account screen
// shows its button. The start-up worker took the settings before: it does not redeem the code.
void show_event(LauncherApp& app, std::string_view name) {
  app.settings.event_code = "BENCH";
  Event event;
  event.id = "bench";
  event.name = std::string(name);
  app.shared->with_lock([&](SharedFields& f) {
    f.active_event = std::pair{std::move(event), TextureHandle{}};
  });
}

}  // namespace
}  // namespace vantori

int main() {
  using namespace vantori;
  if (!test::have_display()) {
    std::puts("bench_launcher_frame: no DISPLAY, skipped (run it under Xvfb)");
    return 0;
  }
  // The launcher's start-up worker asks the servers at once: here they refuse on this machine.
  set_config(test::refusing_servers());
  const auto home = std::filesystem::temp_directory_path() / "vantori-bench-launcher-frame";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  struct Run {
    const char* preview;
    std::size_t folder_length;  // install_dir, 0 for none
    Encoding encoding = Encoding::Utf8;
    std::string_view event_name = {};  // an active event's, shown on the event button
  };
  // 40 letters each carrying 30 combining marks, of which composing joins at most one to its
  // letter: it costs what a plain name costs only when its composed form is not made again
  // every frame.
  std::string marked_name;
  for (int letter = 0; letter < 40; ++letter) {
    marked_name += char('a' + letter % 26);
    for (char32_t mark = 0x300; mark < 0x300 + 30; ++mark) {
      marked_name += char(0xC0 | (mark >> 6));
      marked_name += char(0x80 | (mark & 0x3F));
    }
  }
  for (const Run run :
       {Run{"still", 0}, Run{"still,account", 0}, Run{"still,options", 0},
        Run{"still,options", 200000}, Run{"still,options", 200000, Encoding::Broken},
        Run{"still,options", 200000, Encoding::Lines},
        Run{"still,options", 200000, Encoding::BrokenLines},
        Run{"still,account", 0, Encoding::Utf8, "Gran Evento de Verano Vantori"},
        Run{"still,account", 0, Encoding::Utf8, marked_name}}) {
    const char* preview = run.preview;
    setenv("VANTORI_PREVIEW", preview, 1);
    const auto settings_file = home / "Library/Application Support/VantoriLauncher/launcher.json";
    std::filesystem::remove(settings_file);
    // launcher.json keeps only folders in UTF-8, so the folder goes straight into the settings,
    // as a folder dialog's answer does.
    std::optional<std::filesystem::path> folder;
    if (run.folder_length > 0) folder = long_folder(run.folder_length, run.encoding);
    Results results;
    const auto ran = run_window(launcher_title(), launcher_window_options(),
                                [&](CreationContext& context) -> std::unique_ptr<App> {
                                  std::unique_ptr<App> app = create_app(context, false);
                                  if (folder)
                                    dynamic_cast<LauncherApp&>(*app).settings.install_dir = folder;
                                  if (!run.event_name.empty())
                                    show_event(dynamic_cast<LauncherApp&>(*app), run.event_name);
                                  return std::make_unique<Measured>(std::move(app), results);
                                });
    if (!ran || results.samples.empty()) {
      std::fprintf(stderr, "bench_launcher_frame: %s\n", ran ? "no frames" : ran.error().c_str());
      return 1;
    }
    auto& s = results.samples;
    std::sort(s.begin(), s.end());
    double total = 0;
    for (double v : s) total += v;
    constexpr const char* k_kinds[] = {"", " (not UTF-8)", " (lines of \"a\")",
                                       " (lines of a broken byte)"};
    if (run.folder_length > 0)
      std::printf("folder of %zu characters%s, ", run.folder_length,
                  k_kinds[static_cast<int>(run.encoding)]);
    std::printf(
        "%-14s frame CPU: median %.3f ms, mean %.3f ms, p95 %.3f ms over %zu frames; "
        "idle with the video off: %.1f ms CPU in %.0f s, %d frames\n",
        preview, s[s.size() / 2] * 1e3, total / double(s.size()) * 1e3,
        s[s.size() * 95 / 100] * 1e3, s.size(), results.idle_cpu * 1e3, Measured::k_idle_seconds,
        results.idle_frames);
    if (!run.event_name.empty())
      std::printf("  with an event name of %zu bytes: worst frame %.3f ms\n", run.event_name.size(),
                  s.back() * 1e3);
  }
  std::fflush(stdout);
  std::_Exit(0);  // detached workers of the launcher may still run
}
