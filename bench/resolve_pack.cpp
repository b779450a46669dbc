// Resolving a pack of 400 meta files from a local server: cold (no pack-state.json, every meta
// file fetched, 16 at a time) and warm (the cache in pack-state.json, two requests). Each meta
// request waits 5 ms in the server so that the number of requests in flight shows.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "pack/pack_info.hpp"
#include "pack/pack_state.hpp"
#include "state/config.hpp"
#include "support/fixtures.hpp"
#include "support/served_pack.hpp"
#include "support/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vantori;

// Every fourth meta file (i = 0, 4, …, 396) names a CurseForge id instead of a URL, so 100 of the
// 400; every tenth (40 of them) is optional.
constexpr int k_meta_files = 400;

// Server, temporary folder and pack source shared by both benchmarks, so the warm cache is written
// beside the cold run's never-created file.
struct Bench {
  test::TestServer server;
  test::TempDir dir;
  PackSource source;

  Bench() {
    std::vector<test::PackFileSpec> files;
    for (int i = 0; i < 20; ++i) files.push_back({fmt::format("config/c{}.json", i), "{}"});
    for (int i = 0; i < k_meta_files; ++i) {
      test::MetaSpec meta;
      meta.name = fmt::format("Mod {}", i);
      meta.filename = fmt::format("mod-{}.jar", i);
      if (i % 4 == 0) {
        meta.curseforge_id = 4000000 + i;
      } else {
        meta.url = fmt::format("https://cdn.example/mod-{}.jar", i);
      }
      if (i % 10 == 0) meta.optional = true;
      files.push_back({fmt::format("mods/mod-{}.pw.toml", i), test::meta_toml_text(meta), true});
    }
    test::serve_pack(server, "/pack", files, 5ms);
    source = PackSource{PackSource::Url{server.url("/pack")}};
  }
};

// Built on first call and kept for the whole process, so the pack is served and set up once for
// all iterations of both benchmarks.
Bench& bench() {
  static const auto instance = std::make_unique<Bench>();
  return *instance;
}

void report(benchmark::State& state, const char* name, std::size_t requests, std::size_t peak) {
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["peak_in_flight"] = static_cast<double>(peak);
  std::printf("%s: %zu requests per resolution, server peak concurrency %zu\n", name, requests,
              peak);
}

// Resolves once per iteration with the pack-state.json at `state_path`.
void resolve_repeatedly(benchmark::State& state, const char* name,
                        const std::filesystem::path& state_path) {
  auto& b = bench();
  std::size_t requests = 0;
  // Counts are reset before each resolution, so `requests` ends as the count of the last iteration
  // alone.
  for (auto _ : state) {
    b.server.reset_counts();
    auto info = fetch_pack_info(b.source, state_path);
    if (!info) state.SkipWithError(info.error().c_str());
    requests = b.server.request_count();
  }
  report(state, name, requests, b.server.peak_concurrency());
}

void BM_ResolveCold(benchmark::State& state) {
  // Nothing ever writes absent.json, so every iteration starts with no cache and fetches every
  // meta file.
  resolve_repeatedly(state, "cold", bench().dir.path() / "absent.json");
}

void BM_ResolveWarm(benchmark::State& state) {
  auto& b = bench();
  const auto state_path = b.dir.path() / "pack-state.json";
  // One cold resolution first, only to get the metas; its requests are dropped by the reset in
  // resolve_repeatedly.
  auto info = fetch_pack_info(b.source, b.dir.path() / "absent.json");
  if (!info) {
    state.SkipWithError(info.error().c_str());
    return;
  }
  // Only the metas are filled in, which is the cache the warm resolution reads back.
  State cache;
  cache.metas = info->metas;
  std::ofstream(state_path, std::ios::binary) << pack_state_to_json(cache);
  resolve_repeatedly(state, "warm", state_path);
}

}  // namespace

// Real time, because the resolution mostly waits on the server's delayed replies rather than
// spending CPU.
BENCHMARK(BM_ResolveCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ResolveWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
