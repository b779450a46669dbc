// The platform's native runner: a GLFW window with an OpenGL 3.2 core context and Dear ImGui
// (GLFW and OpenGL3 backends, FreeType glyphs), driving an App (see app.hpp). Linux and macOS
// both build this folder; everything platform-specific stays here.
#pragma once

#include <expected>
#include <string>

#include "platform/window/app.hpp"

namespace vantori {

// Opens the window, bakes the fonts, calls `create` once and runs the event loop until the
// window closes (by the player or by WindowCommands::close). Call on the main thread. Fails,
// before `create` is called, when the windowing system, the window or the GL context cannot
// be made; the text names the failing step, the kind of failure and GLFW's description.
// `app_name` is the class name the desktop groups the window under.
[[nodiscard]] std::expected<void, std::string> run_window(const std::string& app_name,
                                                          const WindowOptions& options,
                                                          const AppCreator& create);

}  // namespace vantori
