#include "support/serving_thread.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include "support/eventually.hpp"

namespace vantori::test {

std::expected<BoundServer, std::string> bind_loopback(httplib::Server& server, int port) {
  // The library listens with a backlog of 5: more simultaneous connects than that lose their
  // SYN and wait a second for the retransmission. Listening again raises the backlog.
  int listen_fd = -1;
  server.set_socket_options([&listen_fd](socket_t sock) {
    httplib::default_socket_options(sock);
    if (listen_fd < 0) listen_fd = sock;
  });
  const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                             : server.bind_to_any_port("127.0.0.1");
  server.set_socket_options(httplib::default_socket_options);
  if (bound <= 0 || listen_fd < 0)
    return std::unexpected("cannot bind 127.0.0.1:" + std::to_string(port));
  if (::listen(listen_fd, SOMAXCONN) != 0)
    return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(bound));
  return BoundServer{bound, listen_fd};
}

ServingThread::ServingThread(httplib::Server& server, BoundServer bound,
                             std::chrono::milliseconds late_by)
    : server_(server), bound_(bound) {
  thread_ = std::thread([this, late_by] {
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, late_by, [this] { return stopping_; });
      if (stopping_) return;  // given up on already: never starts accepting
      entered_ = true;
    }
    server_.listen_after_bind();
  });
}

std::expected<void, std::string> ServingThread::wait_serving(std::chrono::milliseconds limit) {
  const Deadline deadline = wait_deadline(limit);
  if (eventually_by([this] { return server_.is_running(); }, deadline,
                    std::chrono::milliseconds(1)))
    return {};
  stop();
  return std::unexpected("the server on 127.0.0.1:" + std::to_string(bound_.port) +
                         " did not start serving " + deadline.text +
                         "; its thread was stopped and joined");
}

void ServingThread::stop() {
  if (!thread_.joinable()) return;
  bool entered = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    entered = entered_;
  }
  changed_.notify_all();
  if (entered) {
    // Running, the library's stop also ends idle keep-alive connections at once. Not yet
    // marked running, shutting the socket down makes the loop's accept fail in any state,
    // and the loop closes the socket itself.
    if (server_.is_running())
      server_.stop();
    else
      ::shutdown(bound_.listen_fd, SHUT_RDWR);
  }
  thread_.join();
  if (!entered) ::close(bound_.listen_fd);
}

}  // namespace vantori::test
