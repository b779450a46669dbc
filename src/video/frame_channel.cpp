/*
 * Passes video frames from one sender to one receiver through a bounded queue in shared
 * FrameChannelState. send blocks while the queue is full, whereas try_receive never waits and
 * wakes one sender after taking a frame. Dropping or reassigning the receiver marks it gone, frees
 * the queued frames and wakes every waiting sender, so send returns false instead of blocking
 * forever.
 */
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
  if (!state_) {
    return false;  // moved from
  }
  std::unique_lock lock(state_->mutex);
  // The predicate is rechecked under the lock, so spurious wakeups are harmless. Once the receiver
  // is gone, send fails even when there is room.
  state_->space.wait(
      lock, [&] { return state_->receiver_gone || state_->queue.size() < state_->capacity; });
  if (state_->receiver_gone) {
    return false;
  }
  state_->queue.push_back(std::move(frame));
  return true;
}

FrameReceiver::FrameReceiver(std::shared_ptr<FrameChannelState> state) : state_(std::move(state)) {}

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
  if (this != &other) {
    disconnect();
    state_ = std::move(other.state_);
  }
  return *this;
}

FrameReceiver::~FrameReceiver() {
  disconnect();
}

void FrameReceiver::disconnect() noexcept {
  if (!state_) {
    return;  // moved from
  }
  // Queued frames are freed outside the lock.
  std::deque<VideoFrame> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    // Swapping moves the frames out, so they are destroyed after the lock is released.
    dropped.swap(state_->queue);
  }
  state_->space.notify_all();
  state_.reset();
}

std::optional<VideoFrame> FrameReceiver::try_receive() {
  if (!state_) {
    return std::nullopt;  // moved from
  }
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
  // Capacity 0 becomes 1; otherwise send could never succeed.
  state->capacity = capacity == 0 ? 1 : capacity;
  return {FrameSender(state), FrameReceiver(state)};
}

}  // namespace vantori
