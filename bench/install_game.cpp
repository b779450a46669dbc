// Installing a version with 5,000 asset objects from a local server: fresh (an empty install
// folder, every file fetched 16 at a time) and repeated (everything present: the two runtime
// requests, a pass over the file list and the Java check). Target for the repeated install:
// under 50 ms.
#include <cstdio>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "game/install_game.hpp"
#include "support/fixtures.hpp"
#include "support/game_servers.hpp"

namespace {

using namespace vantori;

constexpr std::size_t k_asset_objects = 5000;

test::GameServers& servers() {
  static const auto instance = std::make_unique<test::GameServers>(
      test::GameServerOptions{.asset_objects = k_asset_objects});
  return *instance;
}

const StatusCallback k_quiet = [](const std::string&, float) {};

bool install_into(benchmark::State& state, const std::filesystem::path& folder) {
  auto& game = servers();
  auto result = install_game(folder, game.options().mc, game.options().loader, k_quiet);
  if (!result) state.SkipWithError(result.error().c_str());
  return result.has_value();
}

void report(benchmark::State& state, const char* name, std::size_t requests) {
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["files"] = static_cast<double>(servers().download_count());
  std::printf("%s: %zu requests per install, %zu files in the installation\n", name, requests,
              servers().download_count());
}

void BM_InstallFresh(benchmark::State& state) {
  auto& game = servers();
  std::size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<test::TempDir>();
    game.server().reset_counts();
    state.ResumeTiming();
    if (!install_into(state, dir->path())) break;
    state.PauseTiming();
    requests = game.server().request_count();
    dir.reset();  // removing 5,000 files is not the installer's time
    state.ResumeTiming();
  }
  report(state, "fresh", requests);
}

void BM_InstallRepeated(benchmark::State& state) {
  auto& game = servers();
  test::TempDir dir;
  if (!install_into(state, dir.path())) return;
  std::size_t requests = 0;
  for (auto _ : state) {
    game.server().reset_counts();
    if (!install_into(state, dir.path())) break;
    requests = game.server().request_count();
  }
  report(state, "repeated", requests);
}

BENCHMARK(BM_InstallFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_InstallRepeated)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
