// The event-code thread and the application of an accepted event.
#pragma once

#include <filesystem>
#include <string>

#include "events/event.hpp"
#include "platform/window/gui_context.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// Owned by the thread. Before the start the play panel sets, under the lock, busy = true,
// error_text = none and status_text = "Verificando código...".
struct RedeemEventInput {
  std::string code;  // trimmed by the play panel
  std::filesystem::path install_folder;
  SharedHandle shared;
  GuiHandle gui;
};

// Body of the detached event-code thread.
void redeem_event_thread(RedeemEventInput input);

// Fetches the event's picture, makes the event the active one and loads its pack's optional
// mods. Blocks for the picture download and the pack resolution; any worker thread.
void apply_event(const SharedHandle& shared, GuiContext& gui, Event event,
                 const std::filesystem::path& install_folder);

}  // namespace vantori
