// The play panel: account row, event section, skin view, "Jugar". GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "auth/device_code_prompt.hpp"
#include "main/launcher_app.hpp"
#include "ui/palette.hpp"

namespace vantori {

// Draws into the current ImGui window at its cursor (the card's top-to-bottom layout).
// `s` is ui_scale, `inner_width` the card's inner width W.
void draw_play_panel(LauncherApp& app, const Palette& palette, bool busy,
                     const std::optional<DeviceCodePrompt>& sign_in_prompt,
                     const std::optional<std::string>& active_event_name, float s,
                     float inner_width);

}  // namespace vantori
