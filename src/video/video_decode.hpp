// The background video's decoding thread: decodes the embedded H.264 stream in a loop and sends
// each picture with its blurred copy on the frame channel.
#pragma once

#include "video/video_frame.hpp"

namespace vantori {

// Body of the detached video thread; ends when the receiving end is gone or the decoder cannot
// be set up.
void video_decode_thread(FrameSender tx);

}  // namespace vantori
