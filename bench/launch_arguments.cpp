// Expanding the game's argument lists: one argument of 2 MiB of "${clientid}" (target: under
// 20 ms, where moving the rest of the text per placeholder took seconds), and a 118 KB version
// document whose "id" repeats "${assets_index_name}" 4,000 times and whose 2,000 arguments are
// each "${version_name}" (the arguments are the id as written: 160 MB, not gigabytes).
#include <sys/resource.h>

#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "game/launch_vars.hpp"

namespace {

using namespace vantori;
using nlohmann::json;

LaunchVars vars_of(const json& version) {
  InstallResult install;
  install.version = version;
  install.classpath = {"/i/libraries/a.jar", "/i/versions/1.20.1/1.20.1.jar"};
  return make_launch_vars(install, OfflineAccount{"Steve"}, "/i", "/i/game");
}

void BM_LongArgument(benchmark::State& state) {
  const LaunchVars vars = vars_of(json::object());
  std::string text;
  while (text.size() < (std::size_t{2} << 20)) text += "${clientid}";
  for (auto _ : state) benchmark::DoNotOptimize(substitute_placeholders(text, vars));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RepeatingDocument(benchmark::State& state) {
  std::string id;
  for (int i = 0; i < 4000; ++i) id += "${assets_index_name}";
  json version{{"id", id}, {"assetIndex", {{"id", std::string(1000, 'x')}}}};
  json game = json::array();
  for (int i = 0; i < 2000; ++i) game.push_back("${version_name}");
  const LaunchVars vars = vars_of(version);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto arguments = expand_arguments(game, vars);
    bytes = 0;
    for (const auto& argument : arguments) bytes += argument.size();
    benchmark::DoNotOptimize(bytes);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["document_kb"] =
      static_cast<double>(version.dump().size() + game.dump().size()) / 1e3;
  state.counters["arguments_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_LongArgument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatingDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
