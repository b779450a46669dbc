// The Java command line of the game: memory, fixed options, the documents' argument lists and
// the server to join. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/event.hpp"
#include "game/install_game.hpp"
#include "game/launch_vars.hpp"

namespace vantori {

// The event's memory override when it gives one, else the player's choice.
[[nodiscard]] std::uint32_t launch_memory_mb(const std::optional<Event>& event,
                                             std::uint32_t ram_mb);

// "-Xmx{M}M" and "-Xms{}M" with half of M, at most 2048.
[[nodiscard]] std::vector<std::string> memory_options(std::uint32_t memory_mb);

// The arguments that join `address`: the quick-play form when the version's game arguments
// know it, else "--server", host, "--port", port (25565 unless the address ends in ":port").
[[nodiscard]] std::vector<std::string> server_arguments(
    const nlohmann::json& version_game_arguments, const std::string& address);

struct LaunchCommand {
  std::vector<std::string> memory;    // from memory_options
  std::optional<std::string> server;  // the address to join
  std::string launcher_path;          // the running launcher program, or empty
};

// Every argument after the program, in order; "Fabric sin mainClass" when the profile has no
// text "mainClass". The arguments carry the access token: never log them.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> java_arguments(
    const InstallResult& install, const LaunchVars& vars, const LaunchCommand& command);

}  // namespace vantori
