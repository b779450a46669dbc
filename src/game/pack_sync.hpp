// Brings a pack's game folder in line with the resolved pack and records the result in its
// pack-state.json. Play thread only (download_all runs its own threads, which report through
// `status`); nothing in the game folder is locked.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "pack/pack_info.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// The player's optional-mod choices, by pack path.
using ModChoices = std::unordered_map<std::string, bool>;

// What one synchronisation works on; everything is borrowed and only read.
struct PackSyncJob {
  const PackInfo& pack;
  const ModChoices& choices;
  std::filesystem::path game_folder;  // G: every pack path is placed below it
  std::filesystem::path state_path;   // S: the pack folder's pack-state.json
  // S as the caller read it just before, for the first attempt; null: the attempt reads it.
  const State* state_read = nullptr;
};

// An entry the player wants: not optional, chosen on, or left unchosen with its default on.
[[nodiscard]] bool is_wanted(const Entry& entry, const ModChoices& choices);

// One attempt: reads S, removes what changed or left, downloads the rest and writes S whole.
// S changes only when every step succeeded.
[[nodiscard]] std::expected<void, std::string> sync_pack_once(const PackSyncJob& job,
                                                              const StatusCallback& status);
// The same attempt with S already read into `old`.
[[nodiscard]] std::expected<void, std::string> sync_pack_once(const PackSyncJob& job,
                                                              const State& old,
                                                              const StatusCallback& status);

// sync_pack_once up to `attempts` times (the first with `state_read` when given), with "Esperando a
// que se cierre el juego..." and a pause of two of config().second between failed attempts; gives
// the last attempt's result.
[[nodiscard]] std::expected<void, std::string> sync_pack(const PackSyncJob& job, int attempts,
                                                         const StatusCallback& status);

}  // namespace vantori
