#include <condition_variable>
#include <deque>
#include <mutex>

#include "video/video_frame.hpp"

namespace vantori {

struct FrameChannelState {
  std::mutex mutex;
  std::condition_variable space;  // signalled when a frame is taken or the receiver goes
  std::deque<VideoFrame> queue;
  std::size_t capacity = 2;
  bool receiver_gone = false;
};

FrameSender::FrameSender(std::shared_ptr<FrameChannelState> state) : state_(std::move(state)) {}

FrameSender::~FrameSender() = default;

bool FrameSender::send(VideoFrame frame) {
  std::unique_lock lock(state_->mutex);
  state_->space.wait(
      lock, [&] { return state_->receiver_gone || state_->queue.size() < state_->capacity; });
  if (state_->receiver_gone) {
    return false;
  }
  state_->queue.push_back(std::move(frame));
  return true;
}

FrameReceiver::FrameReceiver(std::shared_ptr<FrameChannelState> state) : state_(std::move(state)) {}

FrameReceiver::~FrameReceiver() {
  if (!state_) {
    return;  // moved from
  }
  std::deque<VideoFrame> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    dropped.swap(state_->queue);
  }
  state_->space.notify_all();
}

std::optional<VideoFrame> FrameReceiver::try_receive() {
  std::optional<VideoFrame> frame;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) {
      return std::nullopt;
    }
    frame = std::move(state_->queue.front());
    state_->queue.pop_front();
  }
  state_->space.notify_one();
  return frame;
}

std::pair<FrameSender, FrameReceiver> make_frame_channel(std::size_t capacity) {
  auto state = std::make_shared<FrameChannelState>();
  state->capacity = capacity == 0 ? 1 : capacity;
  return {FrameSender(state), FrameReceiver(state)};
}

}  // namespace vantori
