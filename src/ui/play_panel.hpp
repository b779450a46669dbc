// The play panel: sign-in choices or prompt, or the account with its skin, event section and
// "Jugar"; then the account row. It keeps nothing between frames. GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/device_code_prompt.hpp"
#include "main/launcher_app.hpp"
#include "ui/palette.hpp"
#include "ui/panel_fields.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {

// Draws into the current ImGui window at its cursor (the card's top-to-bottom layout, items
// 2·s apart). `s` is ui_scale, `inner_width` the card's inner width W. The prompt, busy and the
// event name are this frame's copies of SharedState.
void draw_play_panel(LauncherApp& app, const Palette& palette, bool busy,
                     const std::optional<DeviceCodePrompt>& sign_in_prompt,
                     const std::optional<std::string>& active_event_name, float s,
                     float inner_width);

// The same on the panel's fields alone.
void draw_play_panel(PanelFields app, const Palette& palette, bool busy,
                     const std::optional<DeviceCodePrompt>& sign_in_prompt,
                     const std::optional<std::string>& active_event_name, float s,
                     float inner_width);

// The sign-in prompt's first lines in `font` for a card `width` wide: "Abre {address}" when
// that fits one line, else "Abre" and the address on a line of its own, cut with "…" when it is
// longer than the line; then "y escribe el código:". The address is shown on one line.
[[nodiscard]] std::string sign_in_opening(const SizedFont& font, std::string_view address,
                                          float width);

}  // namespace vantori
