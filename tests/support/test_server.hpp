// A real HTTP server on 127.0.0.1 for tests: scripted answers per method and path, with counts
// of requests, connections and peak concurrency. Handlers may be added at any time, from any
// thread; they run on the server's own threads. Its stop ends within seconds whatever its
// handlers do: a scripted stall is cut short, and a handler that does not return fails the
// test naming its request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/serving_thread.hpp"

namespace vantori::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  int remote_port = 0;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A scripted failure of one endpoint. The stall comes first; then a status of 0 lets the
// normal answer through (with its bytes changed when `wrong_bytes` is set), any other status
// replaces the answer. A stall that the server's stop cuts short answers 503 "the test server
// stopped" instead, as does every request the server takes once stopping, without calling
// the endpoint's handler.
struct Fault {
  int status = 500;
  std::string body = "scripted failure";
  std::chrono::milliseconds stall{0};  // ended early by the server's stop
  bool wrong_bytes = false;  // the answer's last byte made a blank: same size, other digest
  int times = -1;            // how many requests it hits; -1 = all of them
};

class TestServer {
 public:
  // Listening and serving when the constructor returns; port 0 takes any free port. Throws,
  // failing the test with the reason, when it cannot bind or its loop does not start serving
  // within k_listen_limit (its thread stopped and joined then).
  explicit TestServer(int port = 0);
  ~TestServer() { stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  [[nodiscard]] std::string url(std::string_view path = "") const;

  // Answers `method` requests for exactly `path` (no query) with `handler`; replaces an earlier
  // handler for the same pair. Method "*" matches any method.
  void on(const std::string& method, const std::string& path, Handler handler);
  // Shorthand: `method` `path` answers `status` with `body`, the same for every request.
  void answer(const std::string& method, const std::string& path, int status, std::string body,
              std::string content_type = "application/json");
  // Shorthand: GET `path` answers `status` with `body`.
  void serve(const std::string& path, std::string body,
             std::string content_type = "application/octet-stream", int status = 200);
  // Answers `method` requests whose path starts with `prefix` and that no exact handler
  // takes; the longest matching prefix wins.
  void on_prefix(const std::string& method, const std::string& prefix, Handler handler);
  // Answers every request that no handler matches (default: 404 "not found").
  void on_unmatched(Handler handler);

  // Scripts a failure for requests whose path is `path`, or starts with it when it ends in
  // "*". Replaces an earlier fault for the same pattern.
  void fault(const std::string& path, Fault fault);
  void clear_faults();

  [[nodiscard]] std::size_t request_count() const;
  [[nodiscard]] std::size_t request_count(std::string_view path) const;
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // Distinct client connections seen (by client port).
  [[nodiscard]] std::size_t connection_count() const;
  // Most handlers running at once.
  [[nodiscard]] std::size_t peak_concurrency() const;
  void reset_counts();

  // Stops serving, closing its connections and cutting scripted stalls short, within `limit`.
  // A handler still running then fails the test naming its request; it is left to end on the
  // server's threads, which keep what they use. Again, and the destructor after it: nothing.
  void stop(std::chrono::milliseconds limit = k_stop_limit);

 private:
  struct State;  // what the server's threads use: they may outlive this value

  std::shared_ptr<State> state_;
  int port_ = 0;
  std::unique_ptr<ServingThread> serving_;
};

// Answers `status` announcing 1,000 body bytes, sends 10 and closes the connection.
[[nodiscard]] Handler broken_off_answer(int status);

// Streams zeros as one chunked application/octet-stream answer of `status` for as long as the
// client reads, adding each piece handed to the connection to `*sent`. It ends the answer after
// `most` bytes, so that a client without a bound still finishes (with a body that long).
[[nodiscard]] Handler endless_answer(std::shared_ptr<std::atomic<std::size_t>> sent,
                                     int status = 200, std::size_t most = 64 * 1024 * 1024);

// What a client that stopped reading at its bound may still have been sent by endless_answer:
// the socket buffers on both sides hold at most a few MiB.
inline constexpr std::size_t k_socket_slack = 16 * 1024 * 1024;

// A local port on which nothing listens (connections are refused).
[[nodiscard]] int refused_port();

}  // namespace vantori::test
