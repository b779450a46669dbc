// A test server whose handlers do not return: its stop ends within seconds, cutting scripted
// stalls short, and a handler that does not return all the same fails the test naming its
// request, its threads left to end on their own.
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "support/caught_failures.hpp"
#include "support/eventually.hpp"

namespace vantori::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A request on a thread of its own, with its own bound; its answer's status, 0 without one.
class Request {
 public:
  Request(int port, std::string path)
      : thread_([this, port, path = std::move(path)] {
          httplib::Client client("127.0.0.1", port);
          client.set_read_timeout(60s);
          const auto answer = client.Get(path);
          status_ = answer ? answer->status : 0;
        }) {}
  ~Request() { (void)status(); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  // Joined: the request has its answer or gave up.
  int status() {
    if (thread_.joinable()) thread_.join();
    return status_;
  }

 private:
  int status_ = 0;
  std::thread thread_;
};

TEST(TestServer, StopsWithinSecondsWhileAFaultStallsAHandler) {
  auto server = std::make_unique<TestServer>();
  server->serve("/stalled", "late");
  server->fault("/stalled", {.status = 0, .stall = 1h});
  Request request(server->port(), "/stalled");
  ASSERT_TRUE(eventually([&] { return server->request_count("/stalled") == 1; }, 30s));
  const auto start = Clock::now();
  std::vector<std::string> failures = failures_of([&] { server.reset(); });
  const auto took = Clock::now() - start;
  EXPECT_LT(took, k_timing_slack);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(request.status(), 503);  // cut short: "the test server stopped", not the answer
  std::cout << "stopped in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms\n";
}

// Holds a handler until opened or for 60 s: it never looks at the server's stop.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
};

TEST(TestServer, AHandlerThatDoesNotReturnFailsTheStopNamingItsRequest) {
  auto gate = std::make_shared<Gate>();
  std::weak_ptr<Gate> held_by_the_server;
  std::optional<TestServer> server(std::in_place);
  server->on("GET", "/deaf", [gate](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(gate->mutex);
    gate->opened_cv.wait_for(lock, 60s, [&] { return gate->opened; });
    res.set_content("late", "application/octet-stream");
  });
  const int port = server->port();
  Request request(port, "/deaf");
  ASSERT_TRUE(eventually([&] { return server->request_count("/deaf") == 1; }, 30s));
  const auto start = Clock::now();
  const std::vector<std::string> failures = failures_of([&] { server->stop(1s); });
  const auto took = Clock::now() - start;
  server.reset();  // its state stays with the handler's thread
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1s + k_timing_slack);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures.front(), "the test server on 127.0.0.1:" + std::to_string(port) +
                                  " was stopped, but its handler for GET /deaf had not returned "
                                  "1 s later; it was left running on the server's threads");
  std::cout << "stop gave up after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  // Let go, the handler returns and the server's threads end, freeing the server with the
  // handler it held.
  held_by_the_server = gate;
  {
    std::lock_guard lock(gate->mutex);
    gate->opened = true;
  }
  gate->opened_cv.notify_all();
  gate.reset();
  EXPECT_TRUE(eventually([&] { return held_by_the_server.expired(); }, 10s));
  EXPECT_EQ(request.status(), 200);
}

}  // namespace
}  // namespace vantori::test
