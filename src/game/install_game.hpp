// The game installer: version, Fabric profile, libraries, client, assets and the Java runtime in
// one install folder. Runs on the Play thread; blocks for the whole installation.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/shared_state.hpp"

namespace vantori {

struct InstallResult {
  std::filesystem::path java;  // runtime/{component}/jre.bundle/Contents/Home/bin/java
  // Fabric libraries, then version libraries, then the client jar; may hold a path twice.
  std::vector<std::filesystem::path> classpath;
  nlohmann::json version;  // the version document
  nlohmann::json profile;  // the Fabric loader profile
};

// Installs Minecraft `mc` with Fabric loader `loader` below `install`, reporting through
// `status` (also from the downloader's threads), and checks that the Java runtime starts.
// Gives the player's text of the first failure; files written before it stay.
[[nodiscard]] std::expected<InstallResult, std::string> install_game(
    const std::filesystem::path& install, std::string_view mc, std::string_view loader,
    const StatusCallback& status);

}  // namespace vantori
