// The loop of the video thread over any Annex B stream (the thread gives it the embedded one).
// Runs on the thread that owns the sending end.
#pragma once

#include <cstdint>
#include <span>

#include "video/video_frame.hpp"

namespace vantori {

// Decodes `stream` again and again, each pass with a new decoder, and sends every picture with
// its blurred copy, waiting while the channel is full. Returns when a send fails because the
// receiving end is gone, or when a decoder cannot be set up.
void decode_video_loop(FrameSender& tx, std::span<const std::uint8_t> stream);

}  // namespace vantori
