/*
 * Builds a Config whose service bases all point at one TestServer, with fixed identifiers and
 * short pauses. It also gives the server's URLs with an uppercase scheme and encodes bytes as
 * standard base64 with '=' padding.
 */
#include "support/auth_fakes.hpp"

namespace vantori::test {

Config auth_config(const TestServer& server) {
  Config c = default_config();
  c.oauth_client_id = k_client_id;
  c.ms_identity = server.url();
  c.xbl_auth = server.url();
  c.xbl_site_name = "user.auth.xboxlive.com";
  c.xbl_relying_party = "http://auth.xboxlive.com";
  c.xsts = server.url();
  c.mc_relying_party = "rp://api.minecraftservices.com/";
  c.mc_services = server.url();
  c.mc_web_domain = "minecraft.net";
  c.mojang_api = server.url();
  c.session_server = server.url();
  c.default_skin = upper_scheme_url(server, "/texture/default");
  c.retry_pauses = {std::chrono::milliseconds{10}, std::chrono::milliseconds{10}};
  c.second = std::chrono::milliseconds{100};
  return c;
}

std::string upper_scheme_url(const TestServer& server, std::string_view path) {
  std::string url = server.url(path);
  return "HTTP://" + url.substr(std::string_view("http://").size());
}

std::string encode_base64(std::string_view bytes) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full group of three bytes packs into 24 bits and yields four 6-bit indices: "Man" gives
  // "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                   std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  // One leftover byte gives two characters and "==", two give three and "=": "M" gives "TQ==",
  // "Ma" gives "TWE=".
  if (const auto rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vantori::test
