// From a Microsoft token answer to a game account: Xbox Live, XSTS, game-services login and
// the game profile. Keeps no state; any worker thread (it blocks for up to four requests).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/settings.hpp"

namespace vantori {

// The Microsoft token answer ("access_token", optional "refresh_token") turned into a
// Microsoft account, or the player's text of the first failure.
[[nodiscard]] std::expected<MicrosoftAccount, std::string> login_with_ms_token(
    const nlohmann::json& token_answer);

// The player's text for a failed game-services login.
[[nodiscard]] std::string login_error_text(std::string_view failure);

// The player's text for a failed XSTS request (codes searched as plain text in the failure).
[[nodiscard]] std::string xsts_error_text(std::string_view failure);

// Wall clock in whole seconds since the Unix epoch (0 before it).
[[nodiscard]] std::uint64_t now_secs();

// Request bodies; written compact with keys in byte order by the JSON writer.
[[nodiscard]] nlohmann::json xbox_live_request_body(std::string_view ms_access_token);
[[nodiscard]] nlohmann::json xsts_request_body(std::string_view xbox_live_token);
[[nodiscard]] nlohmann::json game_login_request_body(std::string_view user_hash,
                                                     std::string_view xsts_token);

}  // namespace vantori
