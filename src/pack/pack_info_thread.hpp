// Loading a pack's optional-mod list for the options page.
#pragma once

#include <filesystem>

#include "pack/pack_source.hpp"
#include "platform/window/gui_context.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// Resolves the pack with the pack folder's pack-state.json and, on success, replaces
// SharedState.optional_mods; a failure is ignored. Blocks; any worker thread.
void load_pack_state(SharedState& shared, GuiContext& gui, const PackSource& source,
                     const std::filesystem::path& pack_folder);

// Body of a detached thread: load_pack_state for the community pack in the install folder.
void pack_info_thread(std::filesystem::path install_folder, SharedHandle shared, GuiHandle gui);

}  // namespace vantori
