// A real HTTPS server on 127.0.0.1 for tests, with a fresh self-signed certificate that a test
// can trust through Config::extra_roots. Handlers may be added at any time; they run on the
// server's own threads.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "support/fixtures.hpp"
#include "support/serving_thread.hpp"
#include "support/test_server.hpp"

namespace vantori::test {

// Makes key.pem and cert.pem (for 127.0.0.1, valid one day) in `dir` with the openssl command.
[[nodiscard]] bool make_self_signed(const std::filesystem::path& dir);
// Makes a root of its own (root.pem) and key.pem and cert.pem for 127.0.0.1 issued by that root,
// valid one day, in `dir`: a chain as public servers have, only to a root nobody else trusts.
[[nodiscard]] bool make_issued_by_test_root(const std::filesystem::path& dir);

enum class TlsCertificate {
  SelfSigned,    // its own root
  FromTestRoot,  // issued by a root made for this server
};

class TlsServer {
 public:
  // Listening when the constructor returns; throws, failing the test with the reason, when no
  // certificate was made or it does not start serving within k_listen_limit.
  explicit TlsServer(TlsCertificate kind = TlsCertificate::SelfSigned);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // "https://127.0.0.1:<port>" followed by `path`.
  [[nodiscard]] std::string url(std::string_view path = "") const;
  // The root its certificate chains to (the certificate itself when self-signed), to be trusted.
  [[nodiscard]] std::filesystem::path certificate() const { return dir_.path() / root_; }
  // Answers GET `path` with `handler`; other paths answer 404.
  void on(const std::string& path, Handler handler);
  [[nodiscard]] std::size_t request_count(const std::string& path) const;

 private:
  // What the server's threads use: they may outlive this value (a handler that never returns).
  struct State {
    std::unique_ptr<httplib::SSLServer> server;
    std::mutex mutex;
    std::map<std::string, Handler> handlers;    // under mutex
    std::map<std::string, std::size_t> counts;  // under mutex
  };

  TempDir dir_;
  std::string root_ = "cert.pem";
  std::shared_ptr<State> state_;
  int port_ = 0;
  std::unique_ptr<ServingThread> serving_;
};

}  // namespace vantori::test
