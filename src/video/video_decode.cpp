#include "video/video_decode.hpp"

#include "embedded/background_h264.hpp"
#include "video/video_loop.hpp"

namespace vantori {

void video_decode_thread(FrameSender tx) {
  decode_video_loop(tx, embedded::background_h264());
}

}  // namespace vantori
