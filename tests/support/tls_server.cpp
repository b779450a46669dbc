/*
 * Starts an HTTPS server on loopback for a test. The constructor writes a certificate into its
 * temporary folder with the openssl command and builds an SSLServer from it. It sends every GET
 * through one route that counts the path and calls the handler registered for it with on(), then
 * binds and waits until the serving thread is up. Handlers and counts live in a shared State under
 * its mutex, because the server's threads and the test thread both use them.
 */
#include "support/tls_server.hpp"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vantori::test {

namespace {

std::string quoted(const std::filesystem::path& path) {
  // Single quotes keep a path with spaces as one shell argument.
  return "'" + path.string() + "'";
}

bool run_quietly(const std::string& command) {
  // Output is discarded; only a zero status from the shell counts as success.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

bool make_self_signed(const std::filesystem::path& dir) {
  return run_quietly(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout " +
      quoted(dir / "key.pem") + " -out " + quoted(dir / "cert.pem"));
}

// The three commands are joined by &&, so a failed root or request stops the chain before the
// signing step. -copy_extensions copy carries the request's subjectAltName into cert.pem.
bool make_issued_by_test_root(const std::filesystem::path& dir) {
  return run_quietly(
             "openssl req -x509 -newkey rsa:2048 -nodes -days 1"
             " -subj '/CN=Vantori test root' -keyout " +
             quoted(dir / "root-key.pem") + " -out " + quoted(dir / "root.pem")) &&
         run_quietly(
             "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1"
             " -addext subjectAltName=IP:127.0.0.1 -keyout " +
             quoted(dir / "key.pem") + " -out " + quoted(dir / "request.pem")) &&
         run_quietly("openssl x509 -req -days 1 -copy_extensions copy -in " +
                     quoted(dir / "request.pem") + " -CA " + quoted(dir / "root.pem") + " -CAkey " +
                     quoted(dir / "root-key.pem") + " -set_serial 2 -out " +
                     quoted(dir / "cert.pem"));
}

TlsServer::TlsServer(TlsCertificate kind) : state_(std::make_shared<State>()) {
  const bool made = kind == TlsCertificate::SelfSigned ? make_self_signed(dir_.path())
                                                       : make_issued_by_test_root(dir_.path());
  if (!made) throw std::runtime_error("tls server: no certificate");
  // root_ stays "cert.pem" for a self-signed server, so certificate() names the root only here.
  if (kind == TlsCertificate::FromTestRoot) root_ = "root.pem";
  state_->server = std::make_unique<httplib::SSLServer>((dir_.path() / "cert.pem").c_str(),
                                                        (dir_.path() / "key.pem").c_str());
  httplib::SSLServer& server = *state_->server;
  // As the test server: enough threads for parallel clients, no cap of 5 requests per
  // connection, no Nagle delay between headers and body.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_max_count(100000);
  server.set_tcp_nodelay(true);
  // A short idle limit keeps stop() from waiting for the client's pooled connections.
  server.set_keep_alive_timeout(1);
  // The state owns the server: a plain pointer, no cycle.
  server.Get(".*", [state = state_.get()](const httplib::Request& req, httplib::Response& res) {
    // The handler is copied under the lock and called outside it, so a slow handler does not block
    // on(), request_count() or other requests.
    Handler handler;
    {
      std::lock_guard lock(state->mutex);
      // Counted before the lookup, so paths answered with 404 are counted too.
      ++state->counts[req.path];
      if (auto it = state->handlers.find(req.path); it != state->handlers.end())
        handler = it->second;
    }
    if (handler) {
      handler(req, res);
    } else {
      res.status = 404;
      res.set_content("not found", "text/plain");
    }
  });
  auto bound = bind_loopback(server);
  // A bind failure throws, so no serving thread is started.
  if (!bound) throw std::runtime_error("tls server: " + bound.error());
  port_ = bound->port;
  // The loop's thread holds the whole state, should a handler keep it running past the stop.
  serving_ = std::make_unique<ServingThread>(
      std::shared_ptr<httplib::Server>(state_, state_->server.get()), *bound);
  if (auto serving = serving_->wait_serving(); !serving)
    throw std::runtime_error("tls server: " + serving.error());
}

TlsServer::~TlsServer() {
  // A destructor must not throw, so a failed stop becomes a failure of the current test.
  if (const auto stopped = serving_->stop(); !stopped)
    ADD_FAILURE() << "the TLS " << stopped.error();
}

std::string TlsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TlsServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handlers[path] = std::move(handler);
}

std::size_t TlsServer::request_count(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->counts.find(path);
  // A path never requested gives 0.
  return it == state_->counts.end() ? 0 : it->second;
}

}  // namespace vantori::test
