// Raw HTTP answers against the request functions: a server on 127.0.0.1 inside this process
// answers every connection with the input after its first byte (status line, headers and body
// as they come) and closes it; the first byte picks the function that asks. Each must give its
// value or a text, never crash, hang or read out of bounds, and keep to its bounds: texts are
// well-formed UTF-8, held and streamed bodies stay within their limits, header names are lower
// case. Redirects lead back to the same server only: connections elsewhere are refused and
// names never looked up (both calls are replaced below), so no input reaches beyond this host.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "net/http.hpp"
#include "state/config.hpp"
#include "text/utf8.hpp"

namespace {

bool is_local(const sockaddr* address, socklen_t length) {
  if (address == nullptr || length < sizeof(sockaddr_in) || address->sa_family != AF_INET) {
    return false;
  }
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  return ntohl(in->sin_addr.s_addr) == INADDR_LOOPBACK;
}

}  // namespace

// The client's connections: to 127.0.0.1 only, whatever an answer redirects to.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  if (!is_local(address, length)) {
    errno = ECONNREFUSED;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_connect, fd, address, length));
}

// The client's name lookups: numeric 127.0.0.1 only, never a query to a name server.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  if (node == nullptr || std::strcmp(node, "127.0.0.1") != 0) return EAI_NONAME;
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return real == nullptr ? EAI_FAIL : real(node, service, hints, result);
}

namespace {

constexpr std::size_t k_request_head_limit = 64 * 1024;
constexpr std::size_t k_bytes_limit = 4096;
constexpr std::size_t k_streamed_limit = 8192;

// Answers every connection with the current answer, after reading the request's head and
// body, then closes it. Lives for the whole process.
class Server {
 public:
  Server() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  [[nodiscard]] int port() const { return port_; }

  void set_answer(std::string_view answer) {
    const std::lock_guard lock(mutex_);
    answer_.assign(answer);
  }

 private:
  void serve() {
    while (true) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      answer(fd);
      ::close(fd);
    }
  }

  void answer(int fd) {
    const timeval limit{2, 0};  // the client always sends its request at once
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    if (!read_request(fd)) return;
    std::string answer;
    {
      const std::lock_guard lock(mutex_);
      answer = answer_;
    }
    for (std::size_t sent = 0; sent < answer.size();) {
      const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
  }

  // The head up to its blank line, then as many body bytes as it announces.
  static bool read_request(int fd) {
    std::string request;
    std::size_t head_end = std::string::npos;
    char buffer[4096];
    while ((head_end = request.find("\r\n\r\n")) == std::string::npos) {
      if (request.size() > k_request_head_limit) return false;
      const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t body = 0;
    for (std::size_t at = 0; at < head_end;) {
      const std::size_t end = request.find("\r\n", at);
      const std::string_view line = std::string_view(request).substr(at, end - at);
      if (line.size() > 15 && ::strncasecmp(line.data(), "content-length:", 15) == 0) {
        body = std::strtoul(std::string(line.substr(15)).c_str(), nullptr, 10);
      }
      at = end + 2;
    }
    while (request.size() < head_end + 4 + body) {
      const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

Server& server() {
  static Server* const instance = [] {
    vantori::Config settings = vantori::default_config();
    // Nothing here waits for the network: every answer ends with its connection.
    settings.retry_pauses = {std::chrono::milliseconds{0}, std::chrono::milliseconds{0}};
    settings.connect_timeout = std::chrono::milliseconds{2000};
    settings.read_timeout = std::chrono::milliseconds{2000};
    vantori::set_config(std::move(settings));
    return new Server();
  }();
  return *instance;
}

void require(bool condition) {
  if (!condition) std::abort();
}

// A text read is well-formed. (Failure texts are not checked: the JSON reader's message quotes
// the last bytes it read, which may end inside a character.)
void check_text(const std::expected<std::string, std::string>& result) {
  if (result) require(vantori::is_valid_utf8(*result));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  Server& local = server();
  local.set_answer(answer);
  const std::string url = fmt::format("http://127.0.0.1:{}/answer", local.port());

  switch (data[0] % 7) {
    case 0:
      check_text(vantori::get_text(url));
      break;
    case 1: {
      const auto bytes = vantori::get_bytes(url, k_bytes_limit);
      if (bytes) require(bytes->size() <= k_bytes_limit);
      break;
    }
    case 2:
      (void)vantori::get_json(url);
      break;
    case 3:
      (void)vantori::post_form(url, {{"code", "ABC"}, {"grant_type", "x y"}});
      break;
    case 4:
      (void)vantori::post_json(url, nlohmann::json{{"code", "ABC"}});
      break;
    case 5: {
      std::size_t received = 0;
      vantori::BodySink sink;
      sink.restart = [&received] {
        received = 0;
        return true;
      };
      sink.write = [&received](std::string_view piece) {
        received += piece.size();
        return true;
      };
      if (vantori::get_streamed(url, sink, k_streamed_limit)) {
        require(received <= k_streamed_limit);
      }
      break;
    }
    default: {
      vantori::HttpRequest request;
      request.url = url;
      request.headers = {{"Authorization", "Bearer x"}};
      request.body_limit = k_bytes_limit;
      const auto response = vantori::send_request(request);
      if (!response) break;
      require(response->body.size() <= k_bytes_limit);
      for (const auto& [name, value] : response->headers) {
        for (const char c : name) require(c < 'A' || c > 'Z');
      }
      break;
    }
  }
  return 0;
}
