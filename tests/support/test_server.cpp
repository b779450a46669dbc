#include "support/test_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace vantori::test {

TestServer::TestServer(int port) {
  // Many parallel clients in the downloader and resolver tests: more threads than the default
  // 8, and no cap of 5 requests per connection.
  server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_.set_keep_alive_max_count(100000);
  // stop() waits for every idle keep-alive connection to time out, and the client's pool keeps
  // them open: a short idle limit keeps the destructor from waiting that long.
  server_.set_keep_alive_timeout(1);
  // Headers and body go out in separate writes: without this, Nagle and delayed ACKs add
  // ~40 ms to every answer on a reused connection.
  server_.set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(req, res);
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  server_.Patch(".*", handler);
  auto bound = bind_loopback(server_, port);
  if (!bound) throw std::runtime_error("test server: " + bound.error());
  port_ = bound->port;
  serving_ = std::make_unique<ServingThread>(server_, *bound);
  if (auto serving = serving_->wait_serving(); !serving)
    throw std::runtime_error("test server: " + serving.error());
}

TestServer::~TestServer() {
  serving_->stop();  // before the handlers go
}

std::string TestServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[{method, path}] = std::move(handler);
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
  std::lock_guard lock(mutex_);
  prefix_handlers_[{method, prefix}] = std::move(handler);
}

void TestServer::on_unmatched(Handler handler) {
  std::lock_guard lock(mutex_);
  unmatched_ = std::move(handler);
}

void TestServer::fault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = std::move(fault);
}

void TestServer::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

Handler TestServer::find_handler(const httplib::Request& req) const {
  for (const std::string& method : {req.method, std::string("*")}) {
    if (auto it = handlers_.find({method, req.path}); it != handlers_.end()) return it->second;
  }
  const Handler* best = nullptr;
  std::size_t best_length = 0;
  for (const auto& [key, handler] : prefix_handlers_) {
    const auto& [method, prefix] = key;
    if ((method == req.method || method == "*") && req.path.starts_with(prefix) &&
        (best == nullptr || prefix.size() > best_length)) {
      best = &handler;
      best_length = prefix.size();
    }
  }
  return best != nullptr ? *best : unmatched_;
}

std::optional<Fault> TestServer::take_fault(const std::string& path) {
  for (auto& [pattern, fault] : faults_) {
    const bool hit = pattern.ends_with('*')
                         ? path.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))
                         : path == pattern;
    if (!hit || fault.times == 0) continue;
    if (fault.times > 0) --fault.times;
    return fault;
  }
  return std::nullopt;
}

void TestServer::dispatch(const httplib::Request& req, httplib::Response& res) {
  const std::size_t now = ++in_flight_;
  std::size_t peak = peak_.load();
  while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
  }
  Handler handler;
  std::optional<Fault> fault;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({req.method, req.path, req.body, req.headers, req.remote_port});
    client_ports_.insert(req.remote_port);
    handler = find_handler(req);
    fault = take_fault(req.path);
  }
  if (fault && fault->stall.count() > 0) std::this_thread::sleep_for(fault->stall);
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
  --in_flight_;
}

std::size_t TestServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::size_t TestServer::request_count(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& r : requests_) n += r.path == path ? 1 : 0;
  return n;
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TestServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return client_ports_.size();
}

void TestServer::reset_counts() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  client_ports_.clear();
  peak_ = 0;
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
