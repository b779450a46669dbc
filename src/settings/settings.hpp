// The player's settings and stored account, as kept in launcher.json.
// Plain values: only the GUI thread owns the record; workers get copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace vantori {

struct MicrosoftAccount {
  std::string name;              // player name
  std::string uuid;              // player UUID as the game services return it
  std::string access_token;      // game-services access token
  std::string refresh_token;     // Microsoft identity refresh token
  std::uint64_t expires_at = 0;  // Unix seconds at which access_token expires
};

struct OfflineAccount {
  std::string name;  // player name
};

// Stored with the tag key "kind": "Microsoft" or "Offline".
using Account = std::variant<MicrosoftAccount, OfflineAccount>;

// The player name of either form.
[[nodiscard]] const std::string& account_name(const Account& account);

struct Settings {
  std::optional<Account> account;                    // none = nobody signed in
  std::uint32_t ram_mb = 4096;                       // memory for the game, in megabytes
  std::unordered_map<std::string, bool> optional;    // choice per optional mod, by pack path
  std::optional<std::filesystem::path> install_dir;  // none = the settings folder
  bool dark = true;                                  // dark theme
  bool video = true;                                 // background video plays
  std::optional<std::string> event_code;             // none = the community pack
};

}  // namespace vantori
