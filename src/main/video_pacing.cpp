/*
 * Clamps the background video's due times and repaint delays.
 */
#include "main/video_pacing.hpp"

#include <cmath>

namespace vantori {

double next_frame_due(double next_frame_at, double t) {
  const double next = next_frame_at + k_video_frame_period;
  if (std::isnan(t)) return next;
  // With a period of 1/24 ≈ 0.0417, due 1.0 and t 1.02 give 1.0417; after a stall to t 2.0, the
  // result is 2.0.
  return next > t ? next : t;
}

double video_repaint_delay(double next_frame_at, double t) {
  double delay = next_frame_at - t;
  if (!(delay >= k_min_video_repaint)) delay = k_min_video_repaint;  // NaN included
  if (delay > k_video_frame_period) delay = k_video_frame_period;
  return delay;
}

}  // namespace vantori
