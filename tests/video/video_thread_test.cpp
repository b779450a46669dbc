// The frame channel, the video loop's passes and the video thread on the embedded stream.
#include "video/video_decode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "embedded/background_h264.hpp"
#include "support/eventually.hpp"
#include "video/annexb_units.hpp"
#include "video/video_frame.hpp"
#include "video/video_loop.hpp"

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
  std::optional<VideoFrame> frame;
  (void)test::eventually([&] { return (frame = rx.try_receive()).has_value(); }, limit, 1ms);
  return frame;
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

// A thread whose end can be awaited with a time limit, so a thread that never ends fails the test
// instead of hanging it.
struct Watched {
  std::future<void> ended;
  std::thread thread;

  template <typename Body>
  explicit Watched(Body body) {
    std::packaged_task<void()> task(std::move(body));
    ended = task.get_future();
    thread = std::thread(std::move(task));
  }

  // Declared before the receiver it waits on, so an early return releases that first.
  ~Watched() {
    if (thread.joinable()) thread.join();
  }

  [[nodiscard]] bool ends_within(std::chrono::seconds limit) {
    if (ended.wait_for(limit) != std::future_status::ready) {
      thread.detach();
      return false;
    }
    thread.join();
    return true;
  }
};

bool same_pixels(const VideoFrame& a, const VideoFrame& b) {
  return a.picture.pixels == b.picture.pixels && a.blurred.pixels == b.blurred.pixels;
}

// The embedded stream cut after its sixth picture (parameter sets, banner, IDR and five slices).
std::span<const std::uint8_t> six_pictures() {
  const auto stream = embedded::background_h264();
  const auto units = annexb_units(stream);
  const auto& last = units.at(8);
  return stream.first(static_cast<std::size_t>(last.data() + last.size() - stream.data()));
}

TEST(VideoLoop, EveryPassStartsAgainFromTheFirstPictureWithANewDecoder) {
  auto [tx, rx] = make_frame_channel(2);
  Watched video([&tx] { decode_video_loop(tx, six_pictures()); });
  std::optional<FrameReceiver> receiver(std::move(rx));
  std::vector<VideoFrame> frames;
  for (int i = 0; i < 13; ++i) {
    std::optional<VideoFrame> frame = next_frame(*receiver);
    ASSERT_TRUE(frame) << "no picture " << i;
    frames.push_back(std::move(*frame));
  }
  for (int i = 1; i < 6; ++i) EXPECT_FALSE(same_pixels(frames[i], frames[0])) << i;
  for (int i = 6; i < 13; ++i) EXPECT_TRUE(same_pixels(frames[i], frames[i % 6])) << i;
  receiver.reset();
  EXPECT_TRUE(video.ends_within(30s));
}

// The embedded stream's pictures come out at full size with their blurred copy; with the
// receiving end released while the thread waits on the full channel, the thread ends.
TEST(VideoThread, SendsEmbeddedPicturesAndEndsWhenTheReceiverGoes) {
  auto [tx, rx] = make_frame_channel(2);
  Watched video([tx = std::move(tx)]() mutable { video_decode_thread(std::move(tx)); });
  std::optional<FrameReceiver> receiver(std::move(rx));
  std::optional<VideoFrame> frame = next_frame(*receiver);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->picture.width, 1280u);
  ASSERT_EQ(frame->picture.height, 720u);
  ASSERT_EQ(frame->picture.pixels.size(), 1280u * 720 * 4);
  EXPECT_EQ(frame->blurred.width, 320u);
  EXPECT_EQ(frame->blurred.height, 180u);
  EXPECT_EQ(frame->blurred.pixels.size(), 320u * 180 * 4);
  for (std::size_t a = 3; a < frame->picture.pixels.size(); a += 4)
    ASSERT_EQ(frame->picture.pixels[a], 255);
  // Let the thread fill the channel and wait with a third frame in hand.
  std::this_thread::sleep_for(300ms);
  receiver.reset();
  EXPECT_TRUE(video.ends_within(30s));
}

}  // namespace
}  // namespace vantori
