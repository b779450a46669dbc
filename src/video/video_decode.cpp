#include "video/video_decode.hpp"

namespace vantori {

// Placeholder until the decoder lands: sends nothing.
void video_decode_thread(FrameSender /*tx*/) {}

}  // namespace vantori
