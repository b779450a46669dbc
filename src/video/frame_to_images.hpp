// A decoded picture turned into the channel's message: the RGBA picture and its blurred copy.
// Pure; any thread (the video thread calls it for every picture).
#pragma once

#include "video/i420_picture.hpp"
#include "video/video_frame.hpp"

namespace vantori {

// BT.601 limited-range conversion (i420_to_rgba) and blur_background of the result.
[[nodiscard]] VideoFrame frame_to_images(const I420Picture& picture);

}  // namespace vantori
