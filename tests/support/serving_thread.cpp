#include "support/serving_thread.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

ServingThread::ServingThread(std::shared_ptr<httplib::Server> server, BoundServer bound,
                             std::chrono::milliseconds late_by)
    : loop_(std::make_shared<Loop>()), bound_(bound) {
  loop_->server = std::move(server);
  thread_ = std::thread([loop = loop_, late_by] {
    {
      std::unique_lock lock(loop->mutex);
      loop->changed.wait_for(lock, late_by, [&] { return loop->stopping; });
      if (loop->stopping) return;  // given up on already: never starts accepting
      loop->entered = true;
    }
    loop->server->listen_after_bind();
    std::lock_guard lock(loop->mutex);
    loop->ended = true;
    loop->changed.notify_all();
  });
}

ServingThread::~ServingThread() {
  if (const auto stopped = stop(); !stopped) ADD_FAILURE() << "the test " << stopped.error();
}

std::expected<void, std::string> ServingThread::wait_serving(std::chrono::milliseconds limit) {
  const Deadline deadline = wait_deadline(limit);
  if (eventually_by([this] { return loop_->server->is_running(); }, deadline,
                    std::chrono::milliseconds(1)))
    return {};
  (void)stop();
  return std::unexpected("the server on 127.0.0.1:" + std::to_string(bound_.port) +
                         " did not start serving " + deadline.text +
                         "; its thread was stopped and joined");
}

std::expected<void, std::string> ServingThread::stop(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return {};
  bool entered = false;
  {
    std::lock_guard lock(loop_->mutex);
    loop_->stopping = true;
    entered = loop_->entered;
  }
  loop_->changed.notify_all();
  if (!entered) {
    thread_.join();  // it never goes into the loop now
    ::close(bound_.listen_fd);
    return {};
  }
  // Running, the library's stop also ends idle keep-alive connections at once. Not yet
  // marked running, shutting the socket down makes the loop's accept fail in any state, and
  // the loop closes the socket itself.
  if (loop_->server->is_running())
    loop_->server->stop();
  else
    ::shutdown(bound_.listen_fd, SHUT_RDWR);
  bool ended = false;
  {
    std::unique_lock lock(loop_->mutex);
    ended = loop_->changed.wait_for(lock, limit, [this] { return loop_->ended; });
  }
  if (ended) {
    thread_.join();
    return {};
  }
  thread_.detach();
  return std::unexpected("the server on 127.0.0.1:" + std::to_string(bound_.port) +
                         " was stopped, but its loop had not ended " + seconds_text(limit) +
                         " later; its thread was left running");
}

}  // namespace vantori::test
