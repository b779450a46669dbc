// Shared pieces of the accounts tests: a Config aimed at one local fake of all the Microsoft,
// Xbox Live and game services, and small encoders for the fakes' answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/config.hpp"
#include "support/test_server.hpp"

namespace vantori::test {

// The OAuth client id the fakes expect.
inline constexpr const char* k_client_id = "11111111-2222-3333-4444-555555555555";

// Every service base at `server`, fixed identifiers, quick retries, a "second" of 100 ms.
[[nodiscard]] Config auth_config(const TestServer& server);

// `server.url(path)` with the scheme written "HTTP://": a valid address that the skin
// lookup's "http://" rewrite leaves alone, so plain local servers can serve pictures.
[[nodiscard]] std::string upper_scheme_url(const TestServer& server, std::string_view path);

[[nodiscard]] std::string encode_base64(std::string_view bytes);

}  // namespace vantori::test
