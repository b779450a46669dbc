// The start-up worker: self-update, the two ad slots, and the optional-mod list of the pack in
// use. Reports only through SharedState and repaint requests; never touches busy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/window/gui_context.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// Moved into the thread; released when it ends.
struct StartupInput {
  std::filesystem::path install_folder;   // install_folder of the settings at start
  std::optional<std::string> event_code;  // copy of the stored event code
  SharedHandle shared;
  GuiHandle gui;
};

// Body of the detached start-up thread.
void startup_worker(StartupInput input);

}  // namespace vantori
