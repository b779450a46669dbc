// Pacing of the background video: one frame per 1/24 s at most, repaints between 5 ms and
// 1/24 s apart while it plays. Pure; GUI thread in practice.
#pragma once

namespace vantori {

inline constexpr double k_video_frame_period = 1.0 / 24.0;  // seconds
inline constexpr double k_min_video_repaint = 0.005;        // seconds

// When the frame after one shown at GUI time `t` is due: one period after the previous due
// time, or `t` itself after a stall (so a stall never takes several frames at once).
[[nodiscard]] double next_frame_due(double next_frame_at, double t);

// The repaint delay while the video plays: next_frame_at - t, at least 5 ms, at most 1/24 s.
[[nodiscard]] double video_repaint_delay(double next_frame_at, double t);

}  // namespace vantori
