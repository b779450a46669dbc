#include "video/video_decode.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "embedded/background_h264.hpp"
#include "video/frame_to_images.hpp"
#include "video/h264_decoder.hpp"

namespace vantori {

namespace {

// Every frame allocates about 7.5 MB (picture and blur scratch) and the window frees the
// previous frames on its own thread. With glibc's adaptive thresholds that memory is handed back
// to the system and faulted in again for each frame, which costs more than decoding it (tens of
// milliseconds a frame on virtual machines). Fixed thresholds keep it in the heap for reuse.
void keep_frame_memory_in_heap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace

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
