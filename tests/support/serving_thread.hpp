// A bound cpp-httplib server's listen loop on a thread of its own, stopped whatever state the
// loop is in: not started yet, serving, or ended. The library's own stop() acts only once the
// loop has marked itself running, so a loop that starts late would otherwise accept forever
// and the join would never return. A stop waits a bounded time: the library's loop joins its
// handlers, and one that never returns would hold the stop forever. The owner's thread calls
// every member.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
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

// How long a stop waits for the loop to end, its handlers' and connections' included: the
// library's own read and write limits (5 s) end a connection whose client stalls.
inline constexpr std::chrono::seconds k_stop_limit{10};

class ServingThread {
 public:
  // Starts the loop of `server` (bound as `bound`). The loop's thread holds `server` until it
  // ends, which may be after this value goes (a handler that does not return): make it own
  // what the server's handlers use (an aliasing pointer into their state). `late_by` holds the
  // loop back that long, as a starved thread would be: for the tests of this helper.
  ServingThread(std::shared_ptr<httplib::Server> server, BoundServer bound,
                std::chrono::milliseconds late_by = std::chrono::milliseconds(0));
  // Stops it; a loop that does not end fails the test.
  ~ServingThread();
  ServingThread(const ServingThread&) = delete;
  ServingThread& operator=(const ServingThread&) = delete;

  // Waits until the loop serves, within `limit` and the test's deadline; the text says which
  // ran out. On that failure the loop is stopped before this returns.
  [[nodiscard]] std::expected<void, std::string> wait_serving(
      std::chrono::milliseconds limit = k_listen_limit);
  // Ends the loop and joins its thread within `limit`; the socket is closed. A loop that has
  // not ended by then (a handler that does not return) is left to end on its own thread, with
  // the server it holds, and the text says so. Again: nothing.
  [[nodiscard]] std::expected<void, std::string> stop(
      std::chrono::milliseconds limit = k_stop_limit);

 private:
  // Shared with the loop's thread, which may outlive this value.
  struct Loop {
    std::shared_ptr<httplib::Server> server;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;  // under mutex
    bool entered = false;   // under mutex: the thread went into the library's loop
    bool ended = false;     // under mutex: it came out again
  };
  std::shared_ptr<Loop> loop_;
  BoundServer bound_;
  std::thread thread_;
};

}  // namespace vantori::test
