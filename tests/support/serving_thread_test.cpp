// A test server's listen loop that starts late or never: the wait gives up at its limit with
// a message, the thread is stopped and joined whatever state the loop is in, and the port is
// closed.
#include "support/serving_thread.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "support/caught_failures.hpp"

namespace vantori::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether a connection to the port is refused (nothing listens there).
bool refused(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool no =
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
  ::close(fd);
  return no;
}

TEST(ServingThread, ALoopThatNeverStartsIsGivenUpOnAtTheLimitAndJoined) {
  const auto server = std::make_shared<httplib::Server>();
  const auto bound = bind_loopback(*server);
  ASSERT_TRUE(bound) << bound.error();
  const auto start = Clock::now();
  std::expected<void, std::string> serving;
  {
    ServingThread thread(server, *bound, 1h);
    serving = thread.wait_serving(1s);
  }
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1s + k_timing_slack);
  ASSERT_FALSE(serving);
  EXPECT_EQ(serving.error(), "the server on 127.0.0.1:" + std::to_string(bound->port) +
                                 " did not start serving within 1 s; its thread was stopped "
                                 "and joined");
  EXPECT_TRUE(refused(bound->port));
}

TEST(ServingThread, ALateLoopWithinTheLimitServesAndStopsAtOnce) {
  const auto server = std::make_shared<httplib::Server>();
  server->set_keep_alive_timeout(1);
  server->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("here", "text/plain");
  });
  const auto bound = bind_loopback(*server);
  ASSERT_TRUE(bound) << bound.error();
  ServingThread thread(server, *bound, 300ms);
  const auto start = Clock::now();
  const auto serving = thread.wait_serving(10s);
  EXPECT_GE(Clock::now() - start, 250ms);
  ASSERT_TRUE(serving) << serving.error();
  httplib::Client client("127.0.0.1", bound->port);
  const auto answer = client.Get("/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "here");
  const auto stopping = Clock::now();
  EXPECT_TRUE(thread.stop());
  EXPECT_LT(Clock::now() - stopping, k_timing_slack);
  EXPECT_TRUE(refused(bound->port));
}

TEST(ServingThread, StopsALoopThatWasNotMarkedRunningYet) {
  // Stopped at once, the loop may be anywhere between its thread's start and its accept.
  for (int round = 0; round < 20; ++round) {
    const auto server = std::make_shared<httplib::Server>();
    const auto bound = bind_loopback(*server);
    ASSERT_TRUE(bound) << bound.error();
    const auto start = Clock::now();
    {
      ServingThread thread(server, *bound);
      EXPECT_TRUE(thread.stop());
    }
    EXPECT_LT(Clock::now() - start, k_timing_slack) << "round " << round;
    EXPECT_TRUE(refused(bound->port)) << "round " << round;
  }
}

}  // namespace
}  // namespace vantori::test
