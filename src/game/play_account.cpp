#include "game/play_account.hpp"

#include "auth/token_chain.hpp"
#include "net/http.hpp"
#include "state/config.hpp"

namespace vantori {
namespace {

constexpr const char* k_expired_text = "Tu sesión de Microsoft expiró, vuelve a iniciar sesión.";

}  // namespace

bool needs_refresh(const Account& account, std::uint64_t now) {
  const auto* microsoft = std::get_if<MicrosoftAccount>(&account);
  return microsoft != nullptr && microsoft->expires_at <= now + k_refresh_margin;
}

std::expected<Account, std::string> account_for_play(const Account& account) {
  if (!needs_refresh(account, now_secs())) return account;
  const auto& stored = std::get<MicrosoftAccount>(account);

  const FormPairs pairs = {{"grant_type", "refresh_token"},
                           {"client_id", config().oauth_client_id},
                           {"refresh_token", stored.refresh_token},
                           {"scope", "XboxLive.signin offline_access"}};
  auto answer = post_form(config().ms_identity + "/consumers/oauth2/v2.0/token", pairs);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->is_object() && answer->contains("error")) {
    return std::unexpected(std::string(k_expired_text));
  }

  auto fresh = login_with_ms_token(*answer);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  // The identity platform may keep the refresh token it issued before and send none; the old
  // one then stays valid, and dropping it would force a new sign-in at the next expiry.
  if (fresh->refresh_token.empty()) fresh->refresh_token = stored.refresh_token;
  return Account(std::move(*fresh));
}

}  // namespace vantori
