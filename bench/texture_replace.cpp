// Replacing the pixels of a 1280x720 texture (one background video frame) in a real window.
// Needs a display (Xvfb will do); without one it says so and exits 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "platform/window/gl.hpp"
#include "platform/window/gl_texture.hpp"
#include "platform/window/run_window.hpp"
#include "support/window_harness.hpp"

namespace vantori {
namespace {

GuiHandle g_gui;  // the bench's window context, set before the benchmarks run

RgbaImage frame_picture(std::uint8_t shade) {
  RgbaImage image{1280, 720, std::vector<std::uint8_t>(1280u * 720u * 4u, shade)};
  return image;
}

// The GUI thread replaces the pixels of a texture of the same size: glTexSubImage2D.
void BM_TextureReplaceInPlace(benchmark::State& state) {
  auto texture = g_gui->load_texture("bg", frame_picture(0), TextureOptions{});
  glFinish();
  std::uint8_t shade = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RgbaImage next = frame_picture(++shade);
    state.ResumeTiming();
    texture->set_pixels(std::move(next));
    glFinish();  // count the copy to the GPU, not only the call
  }
  auto* gl = dynamic_cast<GlTexture*>(texture.get());
  state.counters["in_place"] = gl != nullptr ? gl->in_place_uploads() : -1;
  state.SetBytesProcessed(state.iterations() * 1280 * 720 * 4);
}
BENCHMARK(BM_TextureReplaceInPlace)->Unit(benchmark::kMillisecond);

// First upload of a new 1280x720 texture (allocation included).
void BM_TextureCreate(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RgbaImage picture = frame_picture(7);
    state.ResumeTiming();
    auto texture = g_gui->load_texture("new", std::move(picture), TextureOptions{});
    glFinish();
    state.PauseTiming();
    texture.reset();
    glFinish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TextureCreate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantori

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!vantori::test::have_display()) {
    std::puts("bench_texture_replace: no DISPLAY, skipped (run it under Xvfb)");
    return 0;
  }
  vantori::test::TestWindow window;
  window.width = 1280;
  window.height = 720;
  const auto ran = vantori::test::run_test_window(window, [](vantori::FrameContext& frame, int) {
    vantori::g_gui = frame.gui_handle;
    benchmark::RunSpecifiedBenchmarks();
    vantori::g_gui.reset();
    return vantori::test::Script::Close;
  });
  benchmark::Shutdown();
  if (!ran) {
    std::fprintf(stderr, "bench_texture_replace: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
