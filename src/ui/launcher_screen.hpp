// The launcher's one screen: background, logo, the glass card with the play panel or the options
// page and the status area, the ad box, the theme and video toggles and the bottom bar. Drawn
// once per frame inside the window's central panel. GUI thread only.
#pragma once

#include "main/frame_inputs.hpp"
#include "main/launcher_app.hpp"
#include "platform/window/gui_context.hpp"
#include "ui/palette.hpp"

namespace vantori {

// `in` holds this frame's copies of the shared state; `t` is the frame time in seconds.
void draw_launcher_screen(LauncherApp& app, const Palette& palette, const FrameInputs& in,
                          GuiContext& gui, double t);

}  // namespace vantori
