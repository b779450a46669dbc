#include "video/video_decode.hpp"

#include "embedded/background_h264.hpp"
#include "video/frame_memory.hpp"
#include "video/frame_to_images.hpp"
#include "video/h264_decoder.hpp"

namespace vantori {

void video_decode_thread(FrameSender tx) {
  keep_frame_memory_in_heap();
  const PictureSink sink{
      .convert = frame_to_images,
      .send = [&tx](VideoFrame frame) { return tx.send(std::move(frame)); },
  };
  // One fresh decoder per pass, so every pass starts from a clean state.
  for (;;) {
    H264Decoder decoder = open_decoder();
    if (!decoder) return;  // the window keeps the still picture
    if (!decode_pass(*decoder, embedded::background_h264(), sink)) return;  // receiver gone
  }
}

}  // namespace vantori
