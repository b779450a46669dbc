// A decoded background picture and the bounded channel that carries it from the video thread to
// the window. The sending end belongs to the video thread, the receiving end to the GUI thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "images/rgba_image.hpp"

namespace vantori {

struct VideoFrame {
  RgbaImage picture;  // the decoded picture at full size, alpha 255
  RgbaImage blurred;  // blur_background of picture
};

struct FrameChannelState;

// Sending end: owned by the video thread.
class FrameSender {
 public:
  explicit FrameSender(std::shared_ptr<FrameChannelState> state);
  FrameSender(FrameSender&&) noexcept = default;
  FrameSender& operator=(FrameSender&&) noexcept = default;
  ~FrameSender();
  // Waits while the channel is full; false (frame dropped) once the receiving end is gone.
  [[nodiscard]] bool send(VideoFrame frame);

 private:
  std::shared_ptr<FrameChannelState> state_;
};

// Receiving end: owned by the GUI thread. Releasing it disconnects the channel and wakes a
// waiting sender.
class FrameReceiver {
 public:
  explicit FrameReceiver(std::shared_ptr<FrameChannelState> state);
  FrameReceiver(FrameReceiver&&) noexcept = default;
  // Assigning over a receiver releases its old channel, as its destructor would.
  FrameReceiver& operator=(FrameReceiver&& other) noexcept;
  ~FrameReceiver();
  // Never waits: a frame if one is queued, else none (also after the sender has gone).
  [[nodiscard]] std::optional<VideoFrame> try_receive();

 private:
  void disconnect() noexcept;
  std::shared_ptr<FrameChannelState> state_;
};

// A bounded channel holding at most `capacity` frames.
[[nodiscard]] std::pair<FrameSender, FrameReceiver> make_frame_channel(std::size_t capacity);

}  // namespace vantori
