// The strict JSON record readers on ordinary documents and on hostile nesting: launcher.json,
// pack-state.json and the event answer each given 40 KB and 80 KB of nested arrays, which must be
// refused at once. Also the servers' documents: the published asset index (when the shared
// fixtures are there) read with and without the nesting scan, and 10 MiB of nesting refused. Peak
// memory is the process's; run one case at a time
// (--benchmark_filter) to read it per case.
#include <sys/resource.h>

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "events/event_answer.hpp"
#include "net/json_document.hpp"
#include "net/json_nesting.hpp"
#include "pack/pack_state.hpp"
#include "settings/settings_file.hpp"
#include "support/fixtures.hpp"

namespace {

using namespace vantori;

std::string nested_arrays(std::size_t bytes) {
  return std::string(bytes / 2, '[') + std::string(bytes / 2, ']');
}

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <class Read>
void run(benchmark::State& state, const std::string& text, Read read) {
  for (auto _ : state) benchmark::DoNotOptimize(read(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

const auto settings_reader = [](const std::string& t) { return parse_settings(t).has_value(); };
const auto pack_state_reader = [](const std::string& t) { return parse_pack_state(t).has_value(); };
const auto event_reader = [](const std::string& t) { return parse_event_answer(t).has_value(); };

void BM_SettingsNested(benchmark::State& state) {
  run(state, nested_arrays(static_cast<std::size_t>(state.range(0)) * 1000), settings_reader);
}
void BM_PackStateNested(benchmark::State& state) {
  run(state, nested_arrays(static_cast<std::size_t>(state.range(0)) * 1000), pack_state_reader);
}
void BM_EventAnswerNested(benchmark::State& state) {
  run(state, nested_arrays(static_cast<std::size_t>(state.range(0)) * 1000), event_reader);
}

// A signed-in player with 300 optional-mod choices.
void BM_SettingsOrdinary(benchmark::State& state) {
  Settings s;
  s.account = MicrosoftAccount{"Steve", std::string(32, 'a'), std::string(400, 't'),
                               std::string(400, 'r'), 1700000000};
  for (int i = 0; i < 300; ++i) s.optional[fmt::format("mods/mod-{}.pw.toml", i)] = i % 2 == 0;
  s.event_code = "VERANO-2026";
  run(state, settings_to_json(s), settings_reader);
}

// 400 meta files, all installed.
void BM_PackStateOrdinary(benchmark::State& state) {
  State s;
  for (int i = 0; i < 400; ++i) {
    Entry e{fmt::format("mods/mod-{}.jar", i),
            fmt::format("https://cdn.example/mods/mod-{}.jar", i),
            "sha512",
            std::string(128, 'f'),
            false,
            std::nullopt};
    if (i % 10 == 0) e.optional = Optional{fmt::format("Mod {}", i), "Un mod opcional", true};
    s.installed[e.path] = e.hash;
    s.metas[fmt::format("mods/mod-{}.pw.toml", i)] = {std::string(64, 'd'), std::move(e)};
  }
  run(state, pack_state_to_json(s), pack_state_reader);
}

const auto document_reader = [](const std::string& t) {
  return parse_json_document(t).has_value();
};

// 10 MiB, the most that get_json reads.
void BM_ServerDocumentNested(benchmark::State& state) {
  run(state, nested_arrays(10 * 1024 * 1024), document_reader);
}

std::string asset_index() {
  return test::read_file(test::fixtures_dir() / "assets/index-5.json");
}

void BM_ServerDocumentAssetIndex(benchmark::State& state) {
  const std::string text = asset_index();
  if (text.empty()) return state.SkipWithError("shared fixtures absent");
  run(state, text, document_reader);
}

// The same document through the JSON reader alone, and the nesting scan alone.
void BM_AssetIndexReaderOnly(benchmark::State& state) {
  const std::string text = asset_index();
  if (text.empty()) return state.SkipWithError("shared fixtures absent");
  run(state, text, [](const std::string& t) { return nlohmann::json::parse(t).size(); });
}
void BM_AssetIndexNestingScanOnly(benchmark::State& state) {
  const std::string text = asset_index();
  if (text.empty()) return state.SkipWithError("shared fixtures absent");
  run(state, text, [](const std::string& t) { return first_bracket_too_deep(t).has_value(); });
}

BENCHMARK(BM_SettingsNested)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackStateNested)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventAnswerNested)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsOrdinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackStateOrdinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerDocumentNested)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerDocumentAssetIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssetIndexReaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssetIndexNestingScanOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
