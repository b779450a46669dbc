// GET functions against a real local server: statuses, retries, time-outs, limits, gzip,
// redirects and connection reuse.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "net/http.hpp"
#include "state/config.hpp"
#include "support/fast_net_config.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;
using test::TestServer;

// A bound above every body these tests serve, for get_bytes.
constexpr std::size_t k_bytes_limit = 2 * k_text_limit;

class HttpGet : public test::NetTest {
 protected:
  TestServer server;
};

TEST_F(HttpGet, GivesTheBody) {
  server.serve("/a", "hello");
  EXPECT_EQ(get_text(server.url("/a")), "hello");
  auto bytes = get_bytes(server.url("/a"), k_bytes_limit);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
}

TEST_F(HttpGet, StatusFailureIsNotRetried) {
  server.serve("/missing", "body", "text/plain", 404);
  EXPECT_EQ(get_text(server.url("/missing")), std::unexpected(std::string("HTTP 404: body")));
  EXPECT_EQ(server.request_count("/missing"), 1U);
}

TEST_F(HttpGet, OverLongErrorBodyCountsAsEmpty) {
  server.serve("/big404", std::string(k_text_limit + 1, 'x'), "application/octet-stream", 500);
  EXPECT_EQ(get_text(server.url("/big404")), std::unexpected(std::string("HTTP 500: ")));
  EXPECT_EQ(get_bytes(server.url("/big404"), k_bytes_limit),
            std::unexpected(std::string("HTTP 500: ")));
}

TEST_F(HttpGet, ErrorBodyThatBreaksOffCountsAsEmptyWithoutRetry) {
  server.on("GET", "/broken404", test::broken_off_answer(404));
  EXPECT_EQ(get_text(server.url("/broken404")), std::unexpected(std::string("HTTP 404: ")));
  EXPECT_EQ(get_bytes(server.url("/broken404"), k_bytes_limit),
            std::unexpected(std::string("HTTP 404: ")));
  EXPECT_EQ(server.request_count("/broken404"), 2U);
  // A good answer that breaks off is a transport failure: sent three times.
  server.on("GET", "/broken200", test::broken_off_answer(200));
  auto bytes = get_bytes(server.url("/broken200"), k_bytes_limit);
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().starts_with(server.url("/broken200") + ": ")) << bytes.error();
  EXPECT_EQ(server.request_count("/broken200"), 3U);
}

TEST_F(HttpGet, RefusedPortFailsAfterThreeAttemptsAndTheDefaultPauses) {
  set_config(default_config());
  const std::string url = "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/x";
  const auto start = std::chrono::steady_clock::now();
  auto result = get_bytes(url, k_bytes_limit);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_GE(waited, 1400ms);
  EXPECT_LT(waited, 5s);
  // The address in front of the client's own text.
  const std::regex text(url + R"(: Failed to connect to 127\.0\.0\.1 port \d+ after \d+ ms: )"
                              R"(Couldn't connect to server)");
  EXPECT_TRUE(std::regex_match(result.error(), text)) << result.error();
}

// Holds stalled handlers until the test has seen its time-out (at most 30 s), so the server
// stops promptly. Shared with the handlers: they may outlive the test body.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;

  void wait() {
    std::unique_lock lock(mutex);
    opened_cv.wait_for(lock, 30s, [this] { return opened; });
  }
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    opened_cv.notify_all();
  }
};

// A short idle limit, still generous for a loaded machine under a sanitizer.
void use_read_timeout(std::chrono::milliseconds limit) {
  Config c = test::fast_net_config();
  c.read_timeout = limit;
  set_config(c);
}

TEST_F(HttpGet, TimeOutThenSuccessGivesTheSecondBody) {
  use_read_timeout(3s);
  auto gate = std::make_shared<Gate>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  server.on("GET", "/slow", [gate, calls](const httplib::Request&, httplib::Response& res) {
    if ((*calls)++ == 0) gate->wait();
    res.set_content("second", "application/octet-stream");
  });
  EXPECT_EQ(get_text(server.url("/slow")), "second");
  gate->open();
  EXPECT_EQ(calls->load(), 2);
}

TEST_F(HttpGet, TimeOutTextIsTheClients) {
  use_read_timeout(3s);
  auto gate = std::make_shared<Gate>();
  server.on("GET", "/stall", [gate](const httplib::Request&, httplib::Response& res) {
    gate->wait();
    res.set_content("late", "application/octet-stream");
  });
  HttpRequest request;
  request.url = server.url("/stall");
  const auto start = std::chrono::steady_clock::now();
  auto result = send_request(request);
  const auto waited = std::chrono::steady_clock::now() - start;
  gate->open();
  ASSERT_FALSE(result);
  EXPECT_GE(waited, 3s);
  const std::regex text(request.url +
                        R"(: Operation timed out after \d+ milliseconds with 0 bytes received)");
  EXPECT_TRUE(std::regex_match(result.error(), text)) << result.error();
}

TEST_F(HttpGet, TextLimitIsExactlyTenMebibytes) {
  server.serve("/exact", std::string(k_text_limit, 'a'));
  server.serve("/over", std::string(k_text_limit + 1, 'a'));
  auto exact = get_text(server.url("/exact"));
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size(), 10'485'760U);
  EXPECT_EQ(get_text(server.url("/over")),
            std::unexpected(std::string("Maximum file size exceeded")));
  EXPECT_EQ(server.request_count("/over"), 1U);                // not a transport failure: no retry
  auto bytes = get_bytes(server.url("/over"), k_bytes_limit);  // bytes take their own bound
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), k_text_limit + 1);
}

// A body that never ends stops at its bound, after one request, whether held, streamed or an
// error body of a streamed request (read as text): the server has sent little more than the
// bound when the client leaves.
TEST_F(HttpGet, EndlessBodiesStopAtTheirBound) {
  constexpr std::size_t k_bound = 1024 * 1024;
  BodySink ignoring{[] { return true; }, [](std::string_view) { return true; }};
  using Get = std::function<std::expected<void, std::string>(const std::string&)>;
  const auto done = [](const auto& result) -> std::expected<void, std::string> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  struct Case {
    const char* name;
    int status;
    Get get;
    std::size_t bound;
    std::string expected;
  };
  const Case cases[] = {
      {"bytes", 200, [&](const std::string& u) { return done(get_bytes(u, k_bound)); }, k_bound,
       "Maximum file size exceeded"},
      {"text", 200, [&](const std::string& u) { return done(get_text(u)); }, k_text_limit,
       "Maximum file size exceeded"},
      {"streamed", 200, [&](const std::string& u) { return get_streamed(u, ignoring, k_bound); },
       k_bound, "Maximum file size exceeded"},
      {"streamed error", 500, [&](const std::string& u) { return get_streamed(u, ignoring); },
       k_text_limit, "HTTP 500: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    server.on("GET", "/endless", test::endless_answer(sent, c.status));
    server.reset_counts();
    EXPECT_EQ(c.get(server.url("/endless")), std::unexpected(c.expected));
    EXPECT_EQ(server.request_count("/endless"), 1U);
    EXPECT_LT(sent->load(), c.bound + test::k_socket_slack);
  }
}

// What a sink throws ends its request as a failure with the exception's text; it never unwinds
// through the client, which would leave the thread's handle failing every later request.
TEST_F(HttpGet, AThrowingSinkFailsItsRequestAndTheNextOneWorks) {
  server.serve("/a", "hello");
  server.serve("/big", std::string(200'000, 'b'));
  const struct {
    const char* name;
    std::function<void()> raise;
    std::string text;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "No hay memoria suficiente"},
      {"standard", [] { throw std::runtime_error("disco lleno"); }, "disco lleno"},
      {"anything else", [] { throw 7; }, "Error inesperado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BodySink throwing{[] { return true; },
                      [&](std::string_view) -> bool {
                        c.raise();
                        return true;
                      }};
    server.reset_counts();
    std::expected<void, std::string> got;
    try {
      got = get_streamed(server.url("/big"), throwing);
    } catch (...) {
      ADD_FAILURE() << "the sink's exception came out through the client";
    }
    EXPECT_EQ(got ? "no failure" : got.error(), c.text);
    EXPECT_EQ(server.request_count("/big"), 1U);  // not retried
    const auto next = get_text(server.url("/a"));
    EXPECT_EQ(next ? *next : next.error(), "hello");
  }
}

TEST_F(HttpGet, InvalidUtf8IsReplaced) {
  server.serve("/latin1", "caf\xE9!");
  EXPECT_EQ(get_text(server.url("/latin1")), "caf\xEF\xBF\xBD!");
}

TEST_F(HttpGet, GzipBodyIsDecoded) {
  const std::string text(100'000, 'z');
  server.serve("/gz", text, "text/plain");
  auto body = get_text(server.url("/gz"));
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, text);
  const auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_EQ(recorded[0].headers.find("Accept-Encoding")->second, "gzip");
}

TEST_F(HttpGet, SendsTheUserAgent) {
  server.serve("/ua", "x");
  ASSERT_TRUE(get_text(server.url("/ua")));
  const auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_EQ(recorded[0].headers.find("User-Agent")->second, "VantoriLauncher/0.0.3");
}

// Serves /r/<n> redirecting to /r/<n-1>, and /r/0 with a body.
void serve_redirect_chain(TestServer& server, int length) {
  for (int i = 1; i <= length; ++i) {
    const std::string target = "/r/" + std::to_string(i - 1);
    server.on("GET", "/r/" + std::to_string(i),
              [target](const httplib::Request&, httplib::Response& res) {
                res.set_redirect(target, 302);
              });
  }
  server.serve("/r/0", "end");
}

TEST_F(HttpGet, FiveRedirectsAreFollowedSixFail) {
  serve_redirect_chain(server, 6);
  EXPECT_EQ(get_text(server.url("/r/5")), "end");
  const std::string six = server.url("/r/6");
  EXPECT_EQ(get_text(six), std::unexpected(six + ": Maximum (5) redirects followed"));
}

// Writes all of `bytes` to the socket; false when the client went away.
bool send_all(int client, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A local server on raw sockets, for answers the test server cannot give: each connection's
// first request (its head) goes to `answer`, and the connection is closed after it.
class RawServer {
 public:
  using Answer = std::function<void(int client, const std::string& request)>;

  explicit RawServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("raw server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        serve(client);
        ::close(client);
      }
    });
  }
  ~RawServer() {
    ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
    thread_.join();
    ::close(listener_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  [[nodiscard]] std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  void serve(int client) const {
    const timeval limit{10, 0};  // a client that stops reading cannot hold the server
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    answer_(client, request);
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Answers every request with a status line and one header line of `size` bytes, written piece
// by piece as the client takes it, then the rest of a small answer. Cheap at any size, unlike a
// header that the test server formats whole before sending.
RawServer::Answer long_header_answer(std::size_t size) {
  return [size](int client, const std::string&) {
    if (!send_all(client, "HTTP/1.1 200 OK\r\nX-Long: ")) return;
    const std::string piece(64 * 1024, 'h');
    for (std::size_t sent = 0; sent < size; sent += piece.size()) {
      if (!send_all(client,
                    std::string_view(piece).substr(0, std::min(piece.size(), size - sent)))) {
        return;
      }
    }
    send_all(client, "\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
  };
}

// A header line longer than the client takes fails with a text that says so instead of the
// client's "Out of memory", whether the body is to be held, streamed or read as text.
TEST_F(HttpGet, AnOverLongHeaderLineSaysSo) {
  const RawServer server(long_header_answer(20'000'000));
  const std::string url = server.url("/long-header");
  const std::string expected =
      url + ": una línea de la cabecera de la respuesta es demasiado larga";
  const auto error_of = [](const auto& result) {
    return result ? std::string("no failure") : result.error();
  };
  BodySink ignoring{[] { return true; }, [](std::string_view) { return true; }};
  HttpRequest held;
  held.url = url;
  EXPECT_EQ(error_of(get_text(url)), expected);
  EXPECT_EQ(error_of(get_streamed(url, ignoring)), expected);
  EXPECT_EQ(error_of(send_request(held)), expected);
}

// An answer whose first header line is folded (starts with a space) reads the same on a thread's
// first request and on a later one, after a plain answer: no request leaves anything behind for
// the next one on its thread.
TEST_F(HttpGet, AFoldedFirstHeaderLineReadsTheSameOnEveryRequest) {
  const RawServer server([](int client, const std::string& request) {
    const bool folded = request.starts_with("GET /folded ");
    // Every answer says the connection closes after it, as this server does.
    send_all(client, folded ? "HTTP/1.1 200 OK\r\n x: y\r\n\r\nfolded"
                            : "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n"
                              "\r\nplain");
  });
  const auto read = [&](std::string_view path) {
    HttpRequest request;
    request.url = server.url(path);
    auto response = send_request(request);
    return response ? fmt::format("{} {}", response->status, response->body) : response.error();
  };
  std::vector<std::string> seen;
  std::thread([&] {  // a thread of its own: its first request is its very first
    for (const auto* path : {"/folded", "/plain", "/folded", "/plain"}) seen.push_back(read(path));
  })
      .join();
  ASSERT_EQ(seen.size(), 4U);
  EXPECT_EQ(seen[1], "200 plain");
  EXPECT_EQ(seen[2], seen[0]);
  EXPECT_EQ(seen[3], "200 plain");
}

TEST_F(HttpGet, AuthorizationIsDroppedAtARedirect) {
  serve_redirect_chain(server, 1);
  HttpRequest request;
  request.url = server.url("/r/1");
  request.headers = {{"Authorization", "Bearer secret"}, {"X-Other", "kept"}};
  auto response = send_request(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "end");
  const auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 2U);
  EXPECT_EQ(recorded[0].headers.count("Authorization"), 1U);
  EXPECT_EQ(recorded[1].path, "/r/0");
  EXPECT_EQ(recorded[1].headers.count("Authorization"), 0U);
  EXPECT_EQ(recorded[1].headers.count("X-Other"), 1U);
}

// Each thread's requests reuse its connections: 8 threads making 25 requests each open a
// connection or two apiece.
TEST_F(HttpGet, ConnectionsAreReusedByEachThread) {
  server.serve("/reuse", "x");
  constexpr int k_threads = 8;
  constexpr int k_per_thread = 25;
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < k_threads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < k_per_thread; ++i) ok += get_text(server.url("/reuse")) ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok.load(), k_threads * k_per_thread);
  EXPECT_LE(server.connection_count(), 2U * k_threads);
}

}  // namespace
}  // namespace vantori
