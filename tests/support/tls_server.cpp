#include "support/tls_server.hpp"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vantori::test {

bool make_self_signed(const std::filesystem::path& dir) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TlsServer::TlsServer() : state_(std::make_shared<State>()) {
  if (!make_self_signed(dir_.path())) throw std::runtime_error("tls server: no certificate");
  state_->server = std::make_unique<httplib::SSLServer>((dir_.path() / "cert.pem").c_str(),
                                                        (dir_.path() / "key.pem").c_str());
  httplib::SSLServer& server = *state_->server;
  // A short idle limit keeps stop() from waiting for the client's pooled connections.
  server.set_keep_alive_timeout(1);
  // The state owns the server: a plain pointer, no cycle.
  server.Get(".*", [state = state_.get()](const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
      std::lock_guard lock(state->mutex);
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
  if (!bound) throw std::runtime_error("tls server: " + bound.error());
  port_ = bound->port;
  // The loop's thread holds the whole state, should a handler keep it running past the stop.
  serving_ = std::make_unique<ServingThread>(
      std::shared_ptr<httplib::Server>(state_, state_->server.get()), *bound);
  if (auto serving = serving_->wait_serving(); !serving)
    throw std::runtime_error("tls server: " + serving.error());
}

TlsServer::~TlsServer() {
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
  return it == state_->counts.end() ? 0 : it->second;
}

}  // namespace vantori::test
