// Work that must run on the GUI thread (GL calls, the clipboard), asked for from any thread.
// Any thread may post; only the GUI thread drains and shuts the queue down.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantori {

class GlWorkQueue {
 public:
  // `wake` interrupts the GUI thread's wait for events; it is called under the queue's lock and
  // never after shut_down, so it may use the windowing library freely.
  GlWorkQueue(std::thread::id gui_thread, std::function<void()> wake);

  [[nodiscard]] bool on_gui_thread() const { return std::this_thread::get_id() == gui_thread_; }

  // Runs `job` at once when called on the GUI thread, otherwise queues it and wakes the loop.
  // After shut_down the job is dropped.
  void run_on_gui(std::function<void()> job);

  // Interrupts the GUI thread's wait (no-op after shut_down).
  void wake();

  // GUI thread: runs the queued jobs in the order they came.
  void drain();

  // GUI thread, before the GL context goes: drops queued jobs and every later one.
  void shut_down();

 private:
  std::thread::id gui_thread_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<std::function<void()>> jobs_;
  bool open_ = true;
};

}  // namespace vantori
