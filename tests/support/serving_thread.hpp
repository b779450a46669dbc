// A bound cpp-httplib server's listen loop on a thread of its own, stopped whatever state the
// loop is in: not started yet, serving, or ended. The library's own stop() acts only once the
// loop has marked itself running, so a loop that starts late would otherwise accept forever
// and the join would never return. The owner's thread calls every member.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/test_deadline.hpp"

namespace vantori::test {

// A server bound on 127.0.0.1 and listening with a full backlog, on `port` or (0) any free one;
// `listen_fd` is its listening socket. The text says why not.
struct BoundServer {
  int port = 0;
  int listen_fd = -1;
};
[[nodiscard]] std::expected<BoundServer, std::string> bind_loopback(httplib::Server& server,
                                                                    int port = 0);

// Generous: it only bounds a start that has already failed, on a loaded two-core machine.
inline constexpr std::chrono::seconds k_listen_limit{30};

class ServingThread {
 public:
  // Starts the loop of `server` (bound as `bound`), which must outlive this value. `late_by`
  // holds the loop back that long, as a starved thread would be: for the tests of this helper.
  ServingThread(httplib::Server& server, BoundServer bound,
                std::chrono::milliseconds late_by = std::chrono::milliseconds(0));
  ~ServingThread() { stop(); }
  ServingThread(const ServingThread&) = delete;
  ServingThread& operator=(const ServingThread&) = delete;

  // Waits until the loop serves, within `limit` and the test's deadline; the text says which
  // ran out. On that failure the loop is stopped before this returns.
  [[nodiscard]] std::expected<void, std::string> wait_serving(
      std::chrono::milliseconds limit = k_listen_limit);
  // Ends the loop and joins its thread; the socket is closed. Again: nothing.
  void stop();

 private:
  httplib::Server& server_;
  BoundServer bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;  // under mutex_
  bool entered_ = false;   // under mutex_: the thread went into the library's loop
  std::thread thread_;
};

}  // namespace vantori::test
