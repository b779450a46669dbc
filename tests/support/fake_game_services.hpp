// A local fake of Xbox Live, XSTS and the game services, answering a successful chain until a
// test scripts another answer. Config points at it while it lives.
#pragma once

#include <string>

#include "support/auth_fakes.hpp"
#include "support/service_paths.hpp"
#include "support/test_server.hpp"

namespace vantori::test {

class FakeGameServices {
 public:
  FakeGameServices();
  ~FakeGameServices();

  // Back to the successful chain, with no requests recorded (Config aimed here again).
  void reset();

  // `method` `path` answers `status` with the JSON `body`.
  void answer(const std::string& method, const std::string& path, int status, std::string body);
  // The body of the only request to `path` (empty when there was none).
  [[nodiscard]] std::string body_of(const std::string& path) const;

  TestServer server;
};

}  // namespace vantori::test
