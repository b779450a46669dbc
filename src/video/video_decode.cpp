#include "video/video_decode.hpp"

#include "embedded/background_h264.hpp"
#include "state/worker_guard.hpp"
#include "video/video_loop.hpp"

namespace vantori {

void video_decode_thread(FrameSender tx) {
  // A video that cannot go on leaves the last picture standing; it never ends the launcher.
  run_worker([&] { decode_video_loop(tx, embedded::background_h264()); });
}

}  // namespace vantori
