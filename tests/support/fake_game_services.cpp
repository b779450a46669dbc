/*
 * Runs a TestServer scripted with a successful four-step sign-in chain, and points the global
 * Config at it for the object's lifetime.
 */
#include "support/fake_game_services.hpp"

namespace vantori::test {

FakeGameServices::FakeGameServices() {
  // The constructor scripts the chain the same way a later reset does.
  reset();
}

void FakeGameServices::reset() {
  set_config(auth_config(server));
  server.reset_counts();
  answer("POST", k_xbl_path, 200,
         R"({"IssueInstant":"2026-01-01T00:00:00Z","Token":"xbl-token",)"
         R"("DisplayClaims":{"xui":[{"uhs":"hash123"}]}})");
  answer("POST", k_xsts_path, 200,
         R"({"Token":"xsts-token","DisplayClaims":{"xui":[{"uhs":"other-hash"}]}})");
  answer("POST", k_login_path, 200,
         R"({"username":"u","access_token":"mc-token","token_type":"Bearer","expires_in":3600})");
  answer("GET", k_profile_path, 200,
         R"({"id":"0123456789abcdef0123456789abcdef","name":"Steve","skins":[]})");
}

FakeGameServices::~FakeGameServices() {
  // Restores the default Config, not whatever was set before construction.
  set_config(default_config());
}

void FakeGameServices::answer(const std::string& method, const std::string& path, int status,
                              std::string body) {
  server.answer(method, path, status, std::move(body));
}

std::string FakeGameServices::body_of(const std::string& path) const {
  // The first recorded request to `path` wins; empty text when there is none.
  for (const auto& r : server.requests())
    if (r.path == path) return r.body;
  return "";
}

}  // namespace vantori::test
