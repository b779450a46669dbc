// Frosted-glass blur per background frame; target: at most 2 ms for 1280x720 on one core.
#include <benchmark/benchmark.h>

#include <random>

#include "images/blur_background.hpp"

namespace {

// Times blur_background on images of random bytes at two sizes, reporting milliseconds of real
// time and one item per blurred frame. The fixed seed makes every run blur the same pixels, and
// each size's image is built once, outside the timed loop.
vantori::RgbaImage noise(std::uint32_t w, std::uint32_t h) {
  std::mt19937 rng(42);
  vantori::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  return img;
}

void BM_BlurBackground(benchmark::State& state) {
  auto src =
      noise(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
  // DoNotOptimize keeps the returned image alive, so the compiler cannot drop the blur call as
  // unused.
  for (auto _ : state) benchmark::DoNotOptimize(vantori::blur_background(src));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_BlurBackground)
    ->Args({1280, 720})
    ->Args({1672, 941})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
