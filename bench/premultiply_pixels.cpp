// Premultiplying one 1280x720 picture (a background video frame) before it is handed to the
// GPU: opaque frames, the common case, and translucent ones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/window/premultiplied_paint.hpp"

namespace vantori {
namespace {

void BM_PremultiplyPixels(benchmark::State& state) {
  const auto alpha = static_cast<std::uint8_t>(state.range(0));
  std::vector<std::uint8_t> frame(1280u * 720u * 4u, 90);
  for (std::size_t i = 3; i < frame.size(); i += 4) frame[i] = alpha;
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = frame;
    state.ResumeTiming();
    premultiply_pixels(pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.size()));
}
BENCHMARK(BM_PremultiplyPixels)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantori
BENCHMARK_MAIN();
