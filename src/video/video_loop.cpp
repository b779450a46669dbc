#include "video/video_loop.hpp"

#include "platform/heap/heap_thresholds.hpp"
#include "video/frame_to_images.hpp"
#include "video/h264_decoder.hpp"

namespace vantori {

void decode_video_loop(FrameSender& tx, std::span<const std::uint8_t> stream) {
  keep_large_blocks_in_heap();
  const PictureSink sink{
      .convert = frame_to_images,
      .send = [&tx](VideoFrame frame) { return tx.send(std::move(frame)); },
  };
  // One fresh decoder per pass, so every pass starts from a clean state.
  for (;;) {
    H264Decoder decoder = open_decoder();
    if (!decoder) return;                              // the window keeps the still picture
    if (!decode_pass(*decoder, stream, sink)) return;  // receiver gone
  }
}

}  // namespace vantori
