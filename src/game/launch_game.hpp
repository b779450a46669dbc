// The last step of Play: builds the Java command line and starts the game. Play thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "events/event.hpp"
#include "game/install_game.hpp"
#include "settings/settings.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// Starts the installed game for `account` in `game_folder`, its output going to
// last-launch.log in `install_folder`; the event, when given, may override the memory and name
// a server to join. Returns once the process has started, or with the player's text.
[[nodiscard]] std::expected<void, std::string> launch_game(
    const InstallResult& install, const Account& account, const std::optional<Event>& event,
    std::uint32_t ram_mb, const std::filesystem::path& install_folder,
    const std::filesystem::path& game_folder, const StatusCallback& status);

}  // namespace vantori
