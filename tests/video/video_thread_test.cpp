// The video thread on the embedded stream, and the frame channel it sends on.
#include "video/video_decode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "video/video_frame.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;

VideoFrame frame_of(std::uint32_t id) {
  VideoFrame f;
  f.picture.width = id;
  return f;
}

// Waits (briefly polling, as the window does) for the next frame.
std::optional<VideoFrame> next_frame(FrameReceiver& rx, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto frame = rx.try_receive()) return frame;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

TEST(FrameChannel, HoldsCapacityFramesInOrderAndNeverBlocksTheReceiver) {
  auto [tx, rx] = make_frame_channel(2);
  EXPECT_FALSE(rx.try_receive());
  ASSERT_TRUE(tx.send(frame_of(1)));
  ASSERT_TRUE(tx.send(frame_of(2)));
  // A third send waits until a frame is taken.
  std::thread sender([&tx] { EXPECT_TRUE(tx.send(frame_of(3))); });
  auto first = next_frame(rx);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->picture.width, 1u);
  sender.join();
  for (std::uint32_t id : {2u, 3u}) {
    auto f = rx.try_receive();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->picture.width, id);
  }
  EXPECT_FALSE(rx.try_receive());
}

TEST(FrameChannel, ReleasedReceiverFailsWaitingAndLaterSends) {
  auto [tx, rx] = make_frame_channel(2);
  ASSERT_TRUE(tx.send(frame_of(1)));
  ASSERT_TRUE(tx.send(frame_of(2)));
  std::optional<FrameReceiver> holder(std::move(rx));
  std::thread sender([&tx] {
    EXPECT_FALSE(tx.send(frame_of(3)));  // waits on the full channel, then fails
    EXPECT_FALSE(tx.send(frame_of(4)));
  });
  std::this_thread::sleep_for(20ms);  // let the sender reach its wait (either order passes)
  holder.reset();
  sender.join();
}

TEST(FrameChannel, ReplacingAReceiverReleasesTheOldChannel) {
  auto [tx, rx] = make_frame_channel(1);
  auto [other_tx, other_rx] = make_frame_channel(1);
  rx = std::move(other_rx);
  EXPECT_FALSE(tx.send(frame_of(1)));
  EXPECT_TRUE(other_tx.send(frame_of(2)));
  EXPECT_EQ(rx.try_receive()->picture.width, 2u);
}

bool same_pixels(const VideoFrame& a, const VideoFrame& b) {
  return a.picture.pixels == b.picture.pixels && a.blurred.pixels == b.blurred.pixels;
}

// One pass and the first picture of the next, then the receiver goes and the thread ends.
TEST(VideoThread, LoopsEvery240PicturesAndEndsWhenTheReceiverGoes) {
  auto [tx, rx] = make_frame_channel(2);
  std::thread video(video_decode_thread, std::move(tx));
  std::optional<FrameReceiver> receiver(std::move(rx));

  std::optional<VideoFrame> first, last;
  for (int i = 0; i <= 240; ++i) {
    std::optional<VideoFrame> frame = next_frame(*receiver);
    ASSERT_TRUE(frame) << "no picture " << i;
    if (i == 0) {
      ASSERT_EQ(frame->picture.width, 1280u);
      ASSERT_EQ(frame->picture.height, 720u);
      ASSERT_EQ(frame->picture.pixels.size(), 1280u * 720 * 4);
      EXPECT_EQ(frame->blurred.width, 320u);
      EXPECT_EQ(frame->blurred.height, 180u);
      EXPECT_EQ(frame->blurred.pixels.size(), 320u * 180 * 4);
      for (std::size_t a = 3; a < frame->picture.pixels.size(); a += 4)
        ASSERT_EQ(frame->picture.pixels[a], 255);
      first = std::move(frame);
    } else if (i == 239) {
      last = std::move(frame);
    } else if (i == 240) {
      // A new pass with a new decoder starts from the first picture again.
      EXPECT_TRUE(same_pixels(*frame, *first));
      EXPECT_FALSE(same_pixels(*last, *first));
    }
  }
  // Leave the thread waiting on a full channel, then release the receiving end: the thread
  // must end on its own.
  std::this_thread::sleep_for(50ms);
  receiver.reset();
  video.join();
}

}  // namespace
}  // namespace vantori
