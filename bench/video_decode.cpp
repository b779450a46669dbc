// The background video on one core: colour conversion and frame_to_images of a 1280x720
// picture (targets: 1 ms and 3 ms), the whole decode loop (target: at least 120 pictures per
// second), and the memory the video thread holds while nobody takes its frames (three frames).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "embedded/background_h264.hpp"
#include "platform/heap/heap_thresholds.hpp"
#include "video/frame_to_images.hpp"
#include "video/h264_decoder.hpp"
#include "video/i420_to_rgba.hpp"
#include "video/video_decode.hpp"

namespace {

using namespace vantori;

// The planes of one picture of the embedded stream, copied out of the decoder.
struct OwnedPicture {
  std::vector<std::uint8_t> y, u, v;
  I420Picture view;
};

OwnedPicture picture_of_stream(int index) {
  OwnedPicture out;
  int seen = 0;
  H264Decoder decoder = open_decoder();
  const PictureSink sink{.convert =
                             [&](const I420Picture& p) {
                               if (seen++ == index) {
                                 out.y.assign(p.y, p.y + std::size_t(p.y_stride) * p.height);
                                 const std::size_t c = std::size_t(p.uv_stride) * (p.height / 2);
                                 out.u.assign(p.u, p.u + c);
                                 out.v.assign(p.v, p.v + c);
                                 out.view = p;
                                 out.view.y = out.y.data();
                                 out.view.u = out.u.data();
                                 out.view.v = out.v.data();
                               }
                               return VideoFrame{};
                             },
                         .send = [&](VideoFrame) { return seen <= index; }};
  (void)decode_pass(*decoder, embedded::background_h264(), sink);
  return out;
}

const OwnedPicture& sample() {
  static const OwnedPicture picture = picture_of_stream(120);
  return picture;
}

void BM_I420ToRgba(benchmark::State& state) {
  const auto path = static_cast<ConversionPath>(state.range(0));
  (void)sample();
  if (!conversion_path_usable(path, sample().view)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(i420_to_rgba(sample().view, path));
  state.SetItemsProcessed(state.iterations());
}

// Registered first, so it runs with the C library's default allocator settings, before the
// video thread's (keep_large_blocks_in_heap) are in force.
void BM_FrameToImagesDefaultHeap(benchmark::State& state) {
  (void)sample();
  for (auto _ : state) benchmark::DoNotOptimize(frame_to_images(sample().view));
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameToImages(benchmark::State& state) {
  keep_large_blocks_in_heap();
  (void)sample();
  for (auto _ : state) benchmark::DoNotOptimize(frame_to_images(sample().view));
  state.SetItemsProcessed(state.iterations());
}

// One pass of the stream per iteration, on the calling thread only.
void BM_DecodeLoop(benchmark::State& state) {
  keep_large_blocks_in_heap();
  const bool convert = state.range(0) != 0;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    H264Decoder decoder = open_decoder();
    const PictureSink sink{
        .convert =
            [&](const I420Picture& p) { return convert ? frame_to_images(p) : VideoFrame{}; },
        .send =
            [&](VideoFrame f) {
              benchmark::DoNotOptimize(f);
              ++pictures;
              return true;
            }};
    benchmark::DoNotOptimize(decode_pass(*decoder, embedded::background_h264(), sink));
  }
  state.SetItemsProcessed(pictures);
  state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

// A field of /proc/self/status in kB.
long status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Growth of the peak resident size while `run` works on its own thread, waiting until the peak
// has stopped growing for half a second.
template <typename Run>
double peak_growth_mb(Run run) {
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
  const long before = status_kb("VmHWM");
  auto [tx, rx] = make_frame_channel(2);
  std::optional<FrameReceiver> receiver(std::move(rx));
  std::thread worker(run, std::move(tx));
  long last = -1;
  for (int quiet = 0; quiet < 10;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long now = status_kb("VmHWM");
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
  receiver.reset();
  worker.join();
  return double(last - before) / 1024;
}

// Run in a fresh process (memory freed by earlier work would hide growth): "decoder" decodes one
// pass without converting, "thread" runs the video thread with nobody taking its frames.
double held_memory_child(const std::string& what) {
  if (what == "decoder") {
    return peak_growth_mb([](FrameSender) {
      H264Decoder decoder = open_decoder();
      const PictureSink sink{.convert = [](const I420Picture&) { return VideoFrame{}; },
                             .send = [](VideoFrame) { return true; }};
      (void)decode_pass(*decoder, embedded::background_h264(), sink);
    });
  }
  return peak_growth_mb(video_decode_thread);
}

double held_memory_in_child(const std::string& what) {
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --held-memory " + what;
  FILE* child = popen(command.c_str(), "r");
  double mb = -1;
  if (child && std::fscanf(child, "%lf", &mb) != 1) mb = -1;
  if (child) pclose(child);
  return mb;
}

// The video thread with nobody taking its frames: two in the channel and one in hand, beside
// the decoder's own pictures and the blur's scratch.
void BM_HeldWhileNobodyTakes(benchmark::State& state) {
  constexpr double k_frame_mb = (1280.0 * 720 * 4 + 320.0 * 180 * 4) / (1024 * 1024);
  for (auto _ : state) {
    const double decoder_mb = held_memory_in_child("decoder");
    const double thread_mb = held_memory_in_child("thread");
    state.counters["decoder_MB"] = decoder_mb;
    state.counters["thread_MB"] = thread_mb;
    state.counters["frames_beyond_decoder"] = (thread_mb - decoder_mb) / k_frame_mb;
  }
}

}  // namespace

BENCHMARK(BM_FrameToImagesDefaultHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_I420ToRgba)
    ->ArgName("path(0=plain,1=sse2,2=avx2)")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameToImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLoop)->ArgName("convert")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldWhileNobodyTakes)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--held-memory") {
    std::printf("%.3f\n", held_memory_child(argv[2]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
