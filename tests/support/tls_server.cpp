#include "support/tls_server.hpp"

#include <cstdlib>
#include <stdexcept>

namespace vantori::test {

bool make_self_signed(const std::filesystem::path& dir) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TlsServer::TlsServer() {
  if (!make_self_signed(dir_.path())) throw std::runtime_error("tls server: no certificate");
  server_ = std::make_unique<httplib::SSLServer>((dir_.path() / "cert.pem").c_str(),
                                                 (dir_.path() / "key.pem").c_str());
  // A short idle limit keeps stop() from waiting for the client's pooled connections.
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      ++counts_[req.path];
      if (auto it = handlers_.find(req.path); it != handlers_.end()) handler = it->second;
    }
    if (handler) {
      handler(req, res);
    } else {
      res.status = 404;
      res.set_content("not found", "text/plain");
    }
  });
  auto bound = bind_loopback(*server_);
  if (!bound) throw std::runtime_error("tls server: " + bound.error());
  port_ = bound->port;
  serving_ = std::make_unique<ServingThread>(*server_, *bound);
  if (auto serving = serving_->wait_serving(); !serving)
    throw std::runtime_error("tls server: " + serving.error());
}

TlsServer::~TlsServer() {
  serving_->stop();  // before the handlers go
}

std::string TlsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TlsServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

std::size_t TlsServer::request_count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace vantori::test
