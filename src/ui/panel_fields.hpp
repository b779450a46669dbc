// The fields of the application object that the play panel reads and changes, as references,
// so the panel can be drawn without a whole LauncherApp (its constructor starts threads).
// GUI thread only; valid for one frame.
#pragma once

#include <string>

#include "main/launcher_app.hpp"
#include "platform/window/gui_context.hpp"
#include "settings/settings.hpp"
#include "state/shared_state.hpp"
#include "text/composed_texts.hpp"

namespace vantori {

struct PanelFields {
  Settings& settings;
  SharedHandle& shared;
  GuiHandle& gui;
  std::string& offline_name_input;
  std::string& event_code_input;
  float& skin_yaw;  // radians
  bool& options_open;
  bool& event_popup_open;
  ComposedTexts& composed_texts;
};

[[nodiscard]] inline PanelFields panel_fields(LauncherApp& app) {
  return {app.settings,           app.shared,           app.gui,
          app.offline_name_input, app.event_code_input, app.skin_yaw,
          app.options_open,       app.event_popup_open, app.composed_texts};
}

}  // namespace vantori
