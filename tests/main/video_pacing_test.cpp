#include "main/video_pacing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantori {
namespace {

constexpr double k_period = 1.0 / 24.0;

TEST(VideoPacing, NextFrameOnePeriodLaterOrNowAfterAStall) {
  struct Case {
    double next, t, want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto c : {Case{0.0, 0.0, k_period}, Case{1.0, 1.01, 1.0 + k_period}, Case{1.0, 30.0, 30.0},
                 Case{1.0, nan, 1.0 + k_period}})
    EXPECT_DOUBLE_EQ(next_frame_due(c.next, c.t), c.want) << c.next << " " << c.t;
}

TEST(VideoPacing, RepaintDelayStaysBetweenFiveMillisecondsAndOnePeriod) {
  struct Case {
    double next, t, want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto c : {Case{1.02, 1.0, 0.02}, Case{1.0, 1.0, 0.005}, Case{1.0, 5.0, 0.005},
                 Case{9.0, 1.0, k_period}, Case{1.0, nan, 0.005}})
    EXPECT_NEAR(video_repaint_delay(c.next, c.t), c.want, 1e-12) << c.next << " " << c.t;
}

TEST(VideoPacing, SlowDecoderIsShownAsItComesWithoutCatchingUp) {
  // Frames arrive every 0.1 s (slower than 24 per second): each one is shown when it comes, and
  // the due time never runs ahead of the clock by more than one period.
  double next = 0.0;
  for (int i = 0; i < 50; ++i) {
    const double t = 0.1 * i;
    ASSERT_GE(t, next);
    next = next_frame_due(next, t);
    EXPECT_LE(next - t, k_period + 1e-12);
  }
}

}  // namespace
}  // namespace vantori
