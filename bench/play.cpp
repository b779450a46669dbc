// A repeated Play against the local test world: a pack of 400 mods and a version of 5,000
// asset objects, everything already installed. Reports the requests made and the launcher's
// own time split by the pipeline's status lines into pack check, install check, Java check
// (with the pack synchronisation after it) and launch, and the ratio of that own time (the
// wait for the `java -version` child taken out) to a plain loop of stat over the same files,
// measured right after each Play; best and median over the runs.
// The served Java is the world's shell-script stand-in, so the check and the launch start a
// no-op child. Targets: at most 4 requests, under 40 ms of own work, at most 3x the stat loop.
#include <sys/stat.h>

#include <algorithm>
#include <array>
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

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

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
  test::TestWorld world(
      {.asset_objects = k_asset_objects, .extra_mods = k_mods - k_world_mods, .real_java = false});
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
  const auto java =
      request.install_folder / "runtime/java-runtime-gamma/jre.bundle/Contents/Home/bin/java";

  // One sample per iteration of each figure, in ms; reported as best and median.
  enum Figure { pack, install, java_sync, launch, child, own, stat_loop, ratio, k_figures };
  std::array<std::vector<double>, k_figures> samples;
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
    requests = std::max(requests, world.server().request_count());

    state.PauseTiming();
    // The child's share of the Java check: the same check alone, right after, the fastest of
    // three (so that what is taken out errs on the small side).
    auto check = Clock::duration::max();
    for (int i = 0; i < 3; ++i) {
      const auto check_start = Clock::now();
      benchmark::DoNotOptimize(check_java(java));
      check = std::min(check, Clock::now() - check_start);
    }
    const auto stat_start = Clock::now();
    struct stat info {};
    for (const auto& file : files) benchmark::DoNotOptimize(::stat(file.c_str(), &info));
    const auto stat_time = Clock::now() - stat_start;
    state.ResumeTiming();

    const auto looking = clock.at("Buscando actualizaciones...");
    const auto version = clock.at("Buscando versión...");
    const auto checking = clock.at("Verificando Java...");
    const auto opening = clock.at("Abriendo Minecraft...");
    samples[pack].push_back(ms(version - looking));
    samples[install].push_back(ms(checking - version));
    samples[java_sync].push_back(ms(opening - checking));
    samples[launch].push_back(ms(total - opening));
    samples[child].push_back(ms(check));
    samples[own].push_back(ms(total - check));
    samples[stat_loop].push_back(ms(stat_time));
    samples[ratio].push_back(ms(total - check) / ms(stat_time));
  }
  const auto best = [&](Figure f) { return *std::ranges::min_element(samples[f]); };
  const auto median = [&](Figure f) {
    std::vector<double> sorted = samples[f];
    std::ranges::sort(sorted);
    return sorted[sorted.size() / 2];
  };
  const char* names[k_figures] = {"pack_ms",  "install_ms", "java_sync_ms", "launch_ms",
                                  "child_ms", "own_ms",     "stat_loop_ms", "own_over_stat"};
  for (int f = 0; f < k_figures; ++f) {
    state.counters[std::string(names[f]) + "_best"] = best(Figure(f));
    state.counters[std::string(names[f]) + "_median"] = median(Figure(f));
  }
  state.counters["requests"] = static_cast<double>(requests);
  std::printf(
      "repeated Play, %zu files, %zu runs: at most %zu requests per Play\n"
      "  phases (ms, best / median): pack check %.1f / %.1f, install check %.1f / %.1f, "
      "Java check and pack sync %.1f / %.1f (of which the java -version child, timed alone: "
      "%.1f / %.1f), "
      "launch %.1f / %.1f\n"
      "  own work (all but the child) %.1f / %.1f ms; stat loop over the same files %.1f / %.1f "
      "ms; "
      "own / stat loop %.2f / %.2f (targets: < 40 ms, <= 3)\n",
      files.size(), samples[own].size(), requests, best(pack), median(pack), best(install),
      median(install), best(java_sync), median(java_sync), best(child), median(child), best(launch),
      median(launch), best(own), median(own), best(stat_loop), median(stat_loop), best(ratio),
      median(ratio));
  set_config(default_config());
}

// A fixed number of runs, so that the figures come from one set of samples.
BENCHMARK(BM_RepeatedPlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);

}  // namespace

BENCHMARK_MAIN();
