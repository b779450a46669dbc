// Baking fallback glyphs between two frames; target: one step of the window (at most 64
// glyphs) in a few milliseconds, so a new text never holds a frame back noticeably.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/fonts/fallback_glyphs.hpp"
#include "platform/fonts/pixel_font_atlas.hpp"
#include "platform/fonts/pixel_fonts.hpp"

namespace {

// Bakes `count` Cyrillic and Greek letters into the font of `pixels`, from a fresh atlas each
// time (glyphs once baked stay).
void BM_BakeStep(benchmark::State& state) {
  const int pixels = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    auto atlas = vantori::bake_pixel_font_atlas(1.0f, vantori::pixel_font_bake_parts());
    const ImFont* font = atlas->Fonts[pixels - vantori::k_min_font_pixels];
    vantori::FallbackGlyphs glyphs(*atlas, vantori::fallback_glyph_rows(1.0f));
    for (int i = 0; i < count; ++i) glyphs.want(font, ImWchar(i % 2 ? 0x410 + i : 0x3B1 + i / 2));
    state.ResumeTiming();
    benchmark::DoNotOptimize(glyphs.bake(count));
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_BakeStep)
    ->Args({9, 20})
    ->Args({12, 64})
    ->Args({26, 64})
    ->Args({42, 64})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
