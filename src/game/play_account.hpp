// The account check at the start of Play: a Microsoft token that expires soon is refreshed at
// the identity platform. Blocking (up to five requests); Play thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "settings/settings.hpp"

namespace vantori {

// Seconds before expiry from which a Microsoft token counts as expiring.
inline constexpr std::uint64_t k_refresh_margin = 600;

// True when `account` is a Microsoft account whose token expires at or before now + the margin.
[[nodiscard]] bool needs_refresh(const Account& account, std::uint64_t now);

// The account to play with: an offline account or a fresh token unchanged, else a new Microsoft
// account from the refresh grant. Failures are the player's texts.
[[nodiscard]] std::expected<Account, std::string> account_for_play(const Account& account);

}  // namespace vantori
