// A repeated Play against the local test world: a pack of 400 mods and a version of 5,000
// asset objects, everything already installed. Reports the requests made and the launcher's
// own time split by the pipeline's status lines into pack check, install check, Java check
// (with the pack synchronisation after it) and launch, and the ratio of that own time (the
// wait for the `java -version` child taken out) to a plain loop of stat over the same files.
// The served Java is the world's shell-script stand-in, so the check and the launch start a
// no-op child. Targets: at most 4 requests, under 40 ms of own work, at most 3x the stat loop.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include "game/java_check.hpp"
#include "game/play.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"
#include "support/test_world.hpp"

namespace {

using namespace vantori;
using Clock = std::chrono::steady_clock;

constexpr std::size_t k_mods = 400;
constexpr std::size_t k_world_mods = 5;  // the community pack's own mods that land a file
constexpr std::size_t k_asset_objects = 5000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// When each status line first came, relative to the start of the run.
class StatusClock {
 public:
  explicit StatusClock(Clock::time_point start) : start_(start) {}
  StatusCallback callback() {
    return [this](const std::string& text, float) {
      std::lock_guard lock(mutex_);
      seen_.try_emplace(text, Clock::now() - start_);
    };
  }
  Clock::duration at(const std::string& text) const {
    std::lock_guard lock(mutex_);
    auto it = seen_.find(text);
    return it == seen_.end() ? Clock::duration{} : it->second;
  }

 private:
  Clock::time_point start_;
  mutable std::mutex mutex_;
  std::map<std::string, Clock::duration> seen_;
};

void BM_RepeatedPlay(benchmark::State& state) {
  test::TestWorld world({.asset_objects = k_asset_objects,
                         .extra_mods = k_mods - k_world_mods,
                         .real_java = false});
  set_config(world.config());
  test::TempDir dir;
  PlayRequest request;
  request.account = OfflineAccount{"Alex_1"};
  request.install_folder = dir.path() / "install";
  request.shared = std::make_shared<SharedState>();
  request.ctx = std::make_shared<test::HeadlessGui>();
  if (auto first = run_play(request); !first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  // The files a repeated Play looks at: the installation and the pack's game folder.
  std::vector<std::string> files;
  for (const auto& path : world.game().installed_paths()) {
    files.push_back((request.install_folder / path).string());
  }
  for (const auto& [path, hash] : world.wanted_files({})) {
    files.push_back((request.install_folder / "game" / path).string());
  }
  const auto java = request.install_folder /
                    "runtime/java-runtime-gamma/jre.bundle/Contents/Home/bin/java";

  double pack = 0, install = 0, java_phase = 0, launch = 0, child = 0, own = 0, stats = 0;
  std::size_t requests = 0;
  for (auto _ : state) {
    world.server().reset_counts();
    const auto start = Clock::now();
    StatusClock clock(start);
    const auto result = run_play(request, clock.callback());
    const auto total = Clock::now() - start;
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    requests = world.server().request_count();

    state.PauseTiming();
    // The child's share of the Java check: the same check alone, right after.
    const auto check_start = Clock::now();
    benchmark::DoNotOptimize(check_java(java));
    const auto check = Clock::now() - check_start;
    const auto stat_start = Clock::now();
    struct stat info {};
    for (const auto& file : files) benchmark::DoNotOptimize(::stat(file.c_str(), &info));
    const auto stat_loop = Clock::now() - stat_start;
    state.ResumeTiming();

    const auto looking = clock.at("Buscando actualizaciones...");
    const auto version = clock.at("Buscando versión...");
    const auto checking = clock.at("Verificando Java...");
    const auto opening = clock.at("Abriendo Minecraft...");
    pack += ms(version - looking);
    install += ms(checking - version);
    java_phase += ms(opening - checking);
    launch += ms(total - opening);
    child += ms(check);
    own += ms(total - check);
    stats += ms(stat_loop);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["pack_ms"] = pack / n;
  state.counters["install_ms"] = install / n;
  state.counters["java_sync_ms"] = java_phase / n;
  state.counters["launch_ms"] = launch / n;
  state.counters["java_child_ms"] = child / n;
  state.counters["own_ms"] = own / n;
  state.counters["stat_loop_ms"] = stats / n;
  state.counters["own_over_stat"] = own / stats;
  std::printf(
      "repeated Play, %zu files: %zu requests; pack check %.1f ms, install check %.1f ms, "
      "Java check and pack sync %.1f ms (of which the java -version child %.1f ms), launch "
      "%.1f ms; own work %.1f ms = %.1fx the stat loop of %.1f ms\n",
      files.size(), requests, pack / n, install / n, java_phase / n, child / n, launch / n,
      own / n, own / stats, stats / n);
  set_config(default_config());
}

BENCHMARK(BM_RepeatedPlay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
