// The Play road: start_play on the GUI thread, the detached Play thread, and the pipeline it runs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/window/gui_context.hpp"
#include "settings/settings.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// What start_play hands the Play thread: a snapshot, owned by that thread.
struct PlayRequest {
  Account account;
  std::filesystem::path install_folder;
  std::optional<std::string> event_code;
  std::unordered_map<std::string, bool> optional;  // the player's choices, by pack path
  std::uint32_t ram_mb = 4096;
  bool autoplay = false;  // only the run the application constructor starts under "--autoplay"
  SharedHandle shared;
  GuiHandle ctx;
};

// GUI thread only. Settles the install folder (may run the folder dialog and save `settings`),
// marks the launcher busy and starts the detached Play thread. Does nothing without an account.
void start_play(Settings& settings, const SharedHandle& shared, const GuiHandle& gui,
                bool autoplay);

// Body of the Play thread: runs the pipeline and reports its end through SharedState.
void play_thread(PlayRequest request);

// The whole pipeline; blocks until the game has been started or a step failed. Status lines go
// to the request's shared state.
[[nodiscard]] std::expected<void, std::string> run_play(const PlayRequest& request);

// The same with every status line handed to `status` (which may come from several threads).
[[nodiscard]] std::expected<void, std::string> run_play(const PlayRequest& request,
                                                        const StatusCallback& status);

}  // namespace vantori
