/*
 * Turns a Microsoft access token into a Minecraft account with four requests in a fixed order.
 * Xbox Live user authentication gives a token and a user hash, and XSTS authorization of that
 * token gives a second token. The game login with the hash and the XSTS token then gives an access
 * token and its lifetime, and the profile request with that token gives the name and id. Each step
 * needs the result of the one before it, and the first failure ends the chain with that step's
 * message.
 */
#include "auth/token_chain.hpp"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "net/http.hpp"
#include "net/http_agent.hpp"
#include "net/json_document.hpp"
#include "net/json_members.hpp"
#include "state/config.hpp"

namespace vantori {

namespace {

constexpr std::uint64_t k_default_lifetime = 86400;  // seconds, when "expires_in" is unusable

struct XboxLiveToken {
  std::string token;
  std::string user_hash;
};

std::expected<XboxLiveToken, std::string> xbox_live_token(const std::string& ms_token) {
  auto answer =
      post_json(config().xbl_auth + "/user/authenticate", xbox_live_request_body(ms_token));
  if (!answer) return std::unexpected(answer.error());
  auto token = optional_text(member(*answer, "Token"));
  // "DisplayClaims"."xui"[0]."uhs"; later elements of "xui" are not ours.
  auto hash =
      optional_text(member(first_element(member(member(*answer, "DisplayClaims"), "xui")), "uhs"));
  // A missing token or hash fails the step with one fixed message, and the answer is not quoted.
  if (!token || !hash) return std::unexpected("Xbox Live falló");
  return XboxLiveToken{std::move(*token), std::move(*hash)};
}

std::expected<std::string, std::string> xsts_token(const std::string& xbl_token) {
  auto answer = post_json(config().xsts + "/xsts/authorize", xsts_request_body(xbl_token));
  // Failures of the request itself are reworded by xsts_error_text, while a missing Token gets its
  // own fixed message.
  if (!answer) return std::unexpected(xsts_error_text(answer.error()));
  auto token = optional_text(member(*answer, "Token"));
  if (!token) return std::unexpected("XSTS falló");
  return std::move(*token);
}

struct GameToken {
  std::string access_token;
  std::uint64_t lifetime = k_default_lifetime;
};

std::expected<GameToken, std::string> game_login(const std::string& user_hash,
                                                 const std::string& xsts) {
  auto answer = post_json(config().mc_services + "/authentication/login_with_xbox",
                          game_login_request_body(user_hash, xsts));
  if (!answer) return std::unexpected(login_error_text(answer.error()));
  auto token = optional_text(member(*answer, "access_token"));
  if (!token) return std::unexpected("Minecraft no devolvió token");
  GameToken result{std::move(*token)};
  // When whole_number gives none for "expires_in", the lifetime stays at the default of 86400
  // seconds.
  result.lifetime = whole_number(member(*answer, "expires_in")).value_or(k_default_lifetime);
  return result;
}

struct GameProfile {
  std::string name;
  std::string id;
};

std::expected<GameProfile, std::string> game_profile(const std::string& access_token) {
  HttpRequest request;
  request.url = config().mc_services + "/minecraft/profile";
  request.headers.emplace_back("Authorization", "Bearer " + access_token);
  request.body_limit = k_text_limit;  // read as text, bounded like one
  auto response = exchange(request);
  // An error answer whose body could not be read whole is still that error: the body is unused.
  const long status = response ? response->status : response.error().status;
  if (status == 404) return std::unexpected("Esta cuenta no tiene Minecraft Java comprado.");
  // The client's own wording for an error status; the body is not quoted.
  if (status >= 400)
    return std::unexpected(fmt::format("The requested URL returned error: {}", status));
  // This is reached only when there is no status of 400 or more, so it is a failure with a lower
  // status or none, reported with its own text.
  if (!response) return std::unexpected(std::move(response.error().text));
  auto profile = parse_json_document(response->body);
  // Worded as get_json words a body that is not JSON.
  if (!profile) return std::unexpected(fmt::format("{}: {}", request.url, profile.error()));
  // A profile missing "name" or "id" still succeeds, with that field left empty.
  return GameProfile{optional_text(member(*profile, "name")).value_or(""),
                     optional_text(member(*profile, "id")).value_or("")};
}

// Clamps at the largest uint64 instead of wrapping, so a huge lifetime gives the largest expiry
// rather than one in the past.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

nlohmann::json xbox_live_request_body(std::string_view ms_access_token) {
  return {{"Properties",
           {{"AuthMethod", "RPS"},
            {"RpsTicket", fmt::format("d={}", ms_access_token)},
            {"SiteName", config().xbl_site_name}}},
          {"RelyingParty", config().xbl_relying_party},
          {"TokenType", "JWT"}};
}

nlohmann::json xsts_request_body(std::string_view xbox_live_token) {
  return {{"Properties",
           {{"SandboxId", "RETAIL"}, {"UserTokens", nlohmann::json::array({xbox_live_token})}}},
          {"RelyingParty", config().mc_relying_party},
          {"TokenType", "JWT"}};
}

nlohmann::json game_login_request_body(std::string_view user_hash, std::string_view xsts_token) {
  // For example, hash "abc" and token "t" give "XBL3.0 x=abc;t".
  return {{"identityToken", fmt::format("XBL3.0 x={};{}", user_hash, xsts_token)}};
}

std::string xsts_error_text(std::string_view failure) {
  // The failure text is searched for either of two numeric codes anywhere in it. Each code gets
  // its own message, and any other failure is quoted after "XSTS: ".
  if (failure.find("2148916233") != std::string_view::npos)
    return fmt::format("Esta cuenta no tiene perfil de Xbox. Entra una vez a {}.",
                       config().mc_web_domain);
  if (failure.find("2148916238") != std::string_view::npos)
    return "Cuenta de menor: un adulto debe agregarla a una familia de Microsoft.";
  return fmt::format("XSTS: {}", failure);
}

std::string login_error_text(std::string_view failure) {
  // The match is by substring, so the phrase anywhere in the failure text selects the app-approval
  // message.
  if (failure.find("Invalid app registration") != std::string_view::npos)
    return "Mojang aún no aprobó la app del launcher. Usa una cuenta no-premium mientras tanto.";
  return fmt::format("Minecraft: {}", failure);
}

std::uint64_t now_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before the epoch reads as 0 instead of wrapping to a huge unsigned count.
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::expected<MicrosoftAccount, std::string> login_with_ms_token(
    const nlohmann::json& token_answer) {
  auto ms_token = optional_text(member(token_answer, "access_token"));
  if (!ms_token) return std::unexpected("Microsoft no devolvió token");
  // A missing refresh token is not an error; the account keeps an empty one.
  auto refresh_token = optional_text(member(token_answer, "refresh_token")).value_or("");

  auto xbl = xbox_live_token(*ms_token);
  if (!xbl) return std::unexpected(xbl.error());
  auto xsts = xsts_token(xbl->token);
  if (!xsts) return std::unexpected(xsts.error());
  auto game = game_login(xbl->user_hash, *xsts);
  if (!game) return std::unexpected(game.error());
  auto profile = game_profile(game->access_token);
  if (!profile) return std::unexpected(profile.error());

  MicrosoftAccount account;
  account.name = std::move(profile->name);
  account.uuid = std::move(profile->id);
  account.access_token = std::move(game->access_token);
  account.refresh_token = std::move(refresh_token);
  // Read after the profile answer arrived.
  account.expires_at = saturating_add(now_secs(), game->lifetime);
  return account;
}

}  // namespace vantori
