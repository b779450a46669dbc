// The values that the placeholders of the game's argument lists take, and their expansion.
// Pure functions, any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/install_game.hpp"
#include "settings/settings.hpp"

namespace vantori {

struct LaunchVars {
  std::filesystem::path natives_directory;  // I/natives
  std::string classpath_separator = ":";
  std::string classpath;                 // the classpath joined with ":"
  std::filesystem::path install_folder;  // I: libraries and assets lie below it
  std::filesystem::path game_directory;  // G
  std::string version_name;              // the version document's "id", or empty
  std::string player_name;
  nlohmann::json version;    // the version document, for "assetIndex"."id"
  std::string uuid;          // 32 hexadecimal digits, no dashes
  std::string access_token;  // "0" offline: appears on the game's command line only
  std::string user_type;     // "msa" or "legacy"
};

// The name-based (version 3) id of an offline player: MD5 of "OfflinePlayer:{name}", as 32
// lower-case hexadecimal digits without dashes.
[[nodiscard]] std::string offline_uuid(std::string_view name);

[[nodiscard]] LaunchVars make_launch_vars(const InstallResult& install, const Account& account,
                                          const std::filesystem::path& install_folder,
                                          const std::filesystem::path& game_folder);

// Replaces the known "${...}" placeholders of `text` in one pass; a value goes in as data and is
// never expanded again (a document's "id" holding "${auth_access_token}" stays that text).
// Unknown placeholders stay.
[[nodiscard]] std::string substitute_placeholders(std::string_view text, const LaunchVars& vars);

// The arguments of an argument list of a version document or Fabric profile: texts, and the
// "value" of objects whose rules apply. Anything else gives nothing.
[[nodiscard]] std::vector<std::string> expand_arguments(const nlohmann::json& arguments,
                                                        const LaunchVars& vars);

}  // namespace vantori
