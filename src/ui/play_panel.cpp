#include "ui/play_panel.hpp"

namespace vantori {

// Placeholder until the play panel lands.
void draw_play_panel(LauncherApp& /*app*/, const Palette& /*palette*/, bool /*busy*/,
                     const std::optional<DeviceCodePrompt>& /*sign_in_prompt*/,
                     const std::optional<std::string>& /*active_event_name*/, float /*s*/,
                     float /*inner_width*/) {}

}  // namespace vantori
