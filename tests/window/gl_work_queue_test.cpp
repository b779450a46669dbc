/*
 * Tests GlWorkQueue, which is built with the GUI thread's id and a wake callback. On that thread,
 * run_on_gui runs a job at once. From any other thread, it queues the job and calls wake. drain
 * runs the queued jobs in posting order, and after shut_down nothing runs or wakes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/window/gl_work_queue.hpp"

namespace vantori {
namespace {

TEST(GlWorkQueue, OnTheGuiThreadJobsRunAtOnce) {
  int wakes = 0;
  GlWorkQueue queue(std::this_thread::get_id(), [&] { ++wakes; });
  int ran = 0;
  queue.run_on_gui([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(wakes, 0);
}

TEST(GlWorkQueue, OtherThreadsQueueInOrderAndWakeTheLoop) {
  std::atomic<int> wakes{0};
  GlWorkQueue queue(std::this_thread::get_id(), [&] { ++wakes; });
  std::vector<int> order;
  std::thread worker([&] {
    // order is written only by drain on the test thread after join, so it needs no lock.
    for (int i = 0; i < 5; ++i) queue.run_on_gui([&order, i] { order.push_back(i); });
  });
  worker.join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(wakes.load(), 5);
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  queue.drain();
  EXPECT_EQ(order.size(), 5u);
}

TEST(GlWorkQueue, AfterShutDownJobsAreDroppedAndNobodyIsWoken) {
  std::atomic<int> wakes{0};
  GlWorkQueue queue(std::this_thread::get_id(), [&] { ++wakes; });
  int ran = 0;
  std::thread([&] { queue.run_on_gui([&] { ++ran; }); }).join();
  queue.shut_down();
  std::thread([&] { queue.run_on_gui([&] { ++ran; }); }).join();
  queue.run_on_gui([&] { ++ran; });
  queue.wake();
  queue.drain();
  EXPECT_EQ(ran, 0);
  // The one wake came from the post before shut_down. That job was dropped as well, and the
  // explicit wake afterwards did not call back.
  EXPECT_EQ(wakes.load(), 1);
}

TEST(GlWorkQueue, AJobMayPostAnother) {
  GlWorkQueue queue(std::this_thread::get_id(), [] {});
  int ran = 0;
  std::thread([&] {
    queue.run_on_gui([&] {
      queue.run_on_gui([&] { ++ran; });  // on the GUI thread: runs at once
      ++ran;
    });
  }).join();
  queue.drain();
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace vantori
