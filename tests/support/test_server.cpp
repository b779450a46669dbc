#include "support/test_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vantori::test {

struct TestServer::State {
  httplib::Server server;
  mutable std::mutex mutex;
  std::condition_variable stopped;  // wakes the scripted stalls
  bool stopping = false;            // under mutex
  std::map<std::pair<std::string, std::string>, Handler> handlers;
  std::map<std::pair<std::string, std::string>, Handler> prefix_handlers;
  std::map<std::string, Fault> faults;
  Handler unmatched;
  std::vector<RecordedRequest> requests;
  std::set<int> client_ports;
  std::multiset<std::string> running;  // "GET /path" of each handler running
  std::atomic<std::size_t> in_flight{0};
  std::atomic<std::size_t> peak{0};

  void dispatch(const httplib::Request& req, httplib::Response& res);
  Handler find_handler(const httplib::Request& req) const;   // under mutex
  std::optional<Fault> take_fault(const std::string& path);  // under mutex
};

TestServer::TestServer(int port) : state_(std::make_shared<State>()) {
  httplib::Server& server = state_->server;
  // Many parallel clients in the downloader and resolver tests: more threads than the default
  // 8, and no cap of 5 requests per connection.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_max_count(100000);
  // stop() waits for every idle keep-alive connection to time out, and the client's pool keeps
  // them open: a short idle limit keeps the destructor from waiting that long.
  server.set_keep_alive_timeout(1);
  // Headers and body go out in separate writes: without this, Nagle and delayed ACKs add
  // ~40 ms to every answer on a reused connection.
  server.set_tcp_nodelay(true);
  // The state owns the server: a plain pointer, no cycle.
  auto handler = [state = state_.get()](const httplib::Request& req, httplib::Response& res) {
    state->dispatch(req, res);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.Patch(".*", handler);
  auto bound = bind_loopback(server, port);
  if (!bound) throw std::runtime_error("test server: " + bound.error());
  port_ = bound->port;
  // The loop's thread holds the whole state, should a handler keep it running past the stop.
  serving_ = std::make_unique<ServingThread>(
      std::shared_ptr<httplib::Server>(state_, &state_->server), *bound);
  if (auto serving = serving_->wait_serving(); !serving)
    throw std::runtime_error("test server: " + serving.error());
}

void TestServer::stop(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->stopped.notify_all();
  const auto stopped = serving_->stop(limit);
  if (stopped) return;
  std::lock_guard lock(state_->mutex);
  if (state_->running.empty()) {
    ADD_FAILURE() << "the test " << stopped.error();  // "server on 127.0.0.1:..."
    return;
  }
  std::string running;
  for (const std::string& request : state_->running)
    running += (running.empty() ? "" : ", ") + request;
  ADD_FAILURE() << "the test server on 127.0.0.1:" << port_ << " was stopped, but its handler for "
                << running << " had not returned " << seconds_text(limit)
                << " later; it was left running on the server's threads";
}

std::string TestServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handlers[{method, path}] = std::move(handler);
}

void TestServer::answer(const std::string& method, const std::string& path, int status,
                        std::string body, std::string content_type) {
  // Shared: a handler is copied for every request, and some bodies are megabytes.
  auto shared = std::make_shared<const std::string>(std::move(body));
  on(method, path,
     [shared, content_type = std::move(content_type), status](const httplib::Request&,
                                                              httplib::Response& res) {
       res.status = status;
       res.set_content(*shared, content_type.c_str());
     });
}

void TestServer::serve(const std::string& path, std::string body, std::string content_type,
                       int status) {
  answer("GET", path, status, std::move(body), std::move(content_type));
}

void TestServer::on_prefix(const std::string& method, const std::string& prefix, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->prefix_handlers[{method, prefix}] = std::move(handler);
}

void TestServer::on_unmatched(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->unmatched = std::move(handler);
}

void TestServer::fault(const std::string& path, Fault fault) {
  std::lock_guard lock(state_->mutex);
  state_->faults[path] = std::move(fault);
}

void TestServer::clear_faults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

Handler TestServer::State::find_handler(const httplib::Request& req) const {
  for (const std::string& method : {req.method, std::string("*")}) {
    if (auto it = handlers.find({method, req.path}); it != handlers.end()) return it->second;
  }
  const Handler* best = nullptr;
  std::size_t best_length = 0;
  for (const auto& [key, handler] : prefix_handlers) {
    const auto& [method, prefix] = key;
    if ((method == req.method || method == "*") && req.path.starts_with(prefix) &&
        (best == nullptr || prefix.size() > best_length)) {
      best = &handler;
      best_length = prefix.size();
    }
  }
  return best != nullptr ? *best : unmatched;
}

std::optional<Fault> TestServer::State::take_fault(const std::string& path) {
  for (auto& [pattern, fault] : faults) {
    const bool hit = pattern.ends_with('*')
                         ? path.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))
                         : path == pattern;
    if (!hit || fault.times == 0) continue;
    if (fault.times > 0) --fault.times;
    return fault;
  }
  return std::nullopt;
}

void TestServer::State::dispatch(const httplib::Request& req, httplib::Response& res) {
  const std::size_t now = ++in_flight;
  std::size_t highest = peak.load();
  while (now > highest && !peak.compare_exchange_weak(highest, now)) {
  }
  Handler handler;
  std::optional<Fault> fault;
  std::unique_lock lock(mutex);
  requests.push_back({req.method, req.path, req.body, req.headers, req.remote_port});
  client_ports.insert(req.remote_port);
  handler = find_handler(req);
  fault = take_fault(req.path);
  const auto at = running.insert(req.method + " " + req.path);
  if (fault && fault->stall.count() > 0)
    (void)stopped.wait_for(lock, fault->stall, [this] { return stopping; });
  const bool stopped_now = stopping;  // a stall cut short, or a request after the stop
  lock.unlock();
  // Counted off however the handler leaves (the library catches what it throws).
  const struct Done {
    State& state;
    std::multiset<std::string>::iterator at;
    ~Done() {
      {
        std::lock_guard lock(state.mutex);
        state.running.erase(at);
      }
      --state.in_flight;
    }
  } done{*this, at};
  // Once it stops, the test's handlers are not called: what they use may be gone.
  if (stopped_now) {
    res.status = 503;
    res.set_content("the test server stopped", "application/octet-stream");
    return;
  }
  if (fault && fault->status != 0) {
    res.status = fault->status;
    res.set_content(fault->body, "application/octet-stream");
  } else if (handler) {
    handler(req, res);
  } else {
    res.status = 404;
    res.set_content("not found", "application/octet-stream");
  }
  if (fault && fault->status == 0 && fault->wrong_bytes && !res.body.empty()) {
    res.body.back() = res.body.back() == ' ' ? '\t' : ' ';  // still text, another digest
  }
}

std::size_t TestServer::request_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

std::size_t TestServer::request_count(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (const auto& r : state_->requests) n += r.path == path ? 1 : 0;
  return n;
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t TestServer::connection_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->client_ports.size();
}

std::size_t TestServer::peak_concurrency() const {
  return state_->peak.load();
}

void TestServer::reset_counts() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
  state_->client_ports.clear();
  state_->peak = 0;
}

Handler broken_off_answer(int status) {
  return [status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content_provider(1000, "text/plain",
                             [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0) sink.write("0123456789", 10);
                               return offset == 0;  // false: the server drops the connection
                             });
  };
}

Handler endless_answer(std::shared_ptr<std::atomic<std::size_t>> sent, int status,
                       std::size_t most) {
  return [sent = std::move(sent), status, most](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    // Not text: the server would gzip a text answer and buffer it whole first.
    res.set_chunked_content_provider("application/octet-stream",
                                     [sent, most](std::size_t offset, httplib::DataSink& sink) {
                                       static const std::string piece(64 * 1024, '\0');
                                       if (offset >= most) {
                                         sink.done();
                                         return true;
                                       }
                                       if (!sink.write(piece.data(), piece.size()))
                                         return false;  // the client went away
                                       *sent += piece.size();
                                       return true;
                                     });
  };
}

int refused_port() {
  // Bind an ephemeral port, note it and close it without listening: nothing answers there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace vantori::test

// The server library is not built with ThreadSanitizer: its own synchronisation is invisible to
// it and gives false reports from inside the library. The launcher's code stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
