/*
 * Checks that screenshot mode renders the embedded background still as the window shows it. The
 * launcher runs as a child process with VANTORI_SHOT pointing at a temporary file and must exit
 * with zero. The PNG it writes must decode at 960 x 600 and be fully opaque. A grid of its pixels
 * is compared with expected_colour, which predicts each pixel by cover-fitting the decoded still
 * and sampling it bilinearly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "embedded/background_jpg.hpp"
#include "images/decode_image.hpp"
#include "support/child_process.hpp"
#include "support/fixtures.hpp"
#include "support/window_harness.hpp"

namespace vantori {
namespace {

// The still as the window shows it: cover-fit into 960 x 600 and sampled bilinearly.
std::array<double, 3> expected_colour(const RgbaImage& still, double x, double y) {
  const double a = 960.0 / 600.0;
  const double f = double(still.width) / still.height;
  double u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  // Cover-fit crops the axis that overflows: for a 1600 x 1200 still, f = 1.333 < a = 1.6, so only
  // f/a = 0.833 of its height shows, v0 = 0.083 and v1 = 0.917.
  if (a > f) {
    v0 = (1 - f / a) / 2;
    v1 = (1 + f / a) / 2;
  } else {
    u0 = (1 - a / f) / 2;
    u1 = (1 + a / f) / 2;
  }
  // Samples at pixel centres (x + 0.5) and shifts by half a texel, so that integer texel positions
  // land on texel centres.
  const double tx = (u0 + (x + 0.5) / 960.0 * (u1 - u0)) * still.width - 0.5;
  const double ty = (v0 + (y + 0.5) / 600.0 * (v1 - v0)) * still.height - 0.5;
  // Near the edges, tx can fall below 0 or x0 + 1 past the last column; clamping repeats the edge
  // texel.
  const int x0 = std::clamp(int(std::floor(tx)), 0, int(still.width) - 1);
  const int y0 = std::clamp(int(std::floor(ty)), 0, int(still.height) - 1);
  const int x1 = std::min(x0 + 1, int(still.width) - 1);
  const int y1 = std::min(y0 + 1, int(still.height) - 1);
  const double fx = tx - std::floor(tx);
  const double fy = ty - std::floor(ty);
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    auto at = [&](int px, int py) {
      return double(still.pixels[(std::size_t(py) * still.width + px) * 4 + c]);
    };
    out[c] = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
             (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
  }
  return out;
}

TEST(LauncherProcess, ScreenshotModeWritesTheStillAndExitsWithZero) {
  VANTORI_REQUIRE_DISPLAY();
  test::TempDir dir;
  const auto path = dir.path() / "out.png";
  const auto result = test::run_child({VANTORI_LAUNCHER_PATH}, {{"VANTORI_SHOT", path.string()}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string bytes = test::read_file(path);
  const auto shot = decode_image(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(shot.has_value()) << "no PNG at " << path;
  ASSERT_EQ(shot->width, 960u);
  ASSERT_EQ(shot->height, 600u);

  const auto still = decode_image(embedded::background_jpg());
  ASSERT_TRUE(still.has_value());
  int close = 0;
  int total = 0;
  double error_sum = 0;
  // Every 12th row and every 16th column give 50 x 60 = 3000 samples.
  for (std::uint32_t y = 3; y < 600; y += 12) {
    for (std::uint32_t x = 5; x < 960; x += 16) {
      const auto want = expected_colour(*still, x, y);
      const auto got = test::pixel_at(*shot, x, y);
      double worst = 0;
      // Each sample is scored by its worst channel, so one far channel fails it even when the
      // others match.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(want[c] - got[c]));
      error_sum += worst;
      close += worst <= 12 ? 1 : 0;
      ++total;
      EXPECT_EQ(got[3], 255);
    }
  }
  // Hard pixel-art edges may land a texel apart; nearly all samples match closely.
  EXPECT_GE(close, total * 95 / 100) << close << " of " << total;
  EXPECT_LT(error_sum / total, 4.0);
}

}  // namespace
}  // namespace vantori
