// The program's entry: the command line, the window options and the application creator.
// Main thread only.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "main/embedded_pictures.hpp"
#include "platform/window/app.hpp"

namespace vantori {

// True when `argument` is exactly "--autoplay": 10 bytes, case-sensitive, nothing around it.
[[nodiscard]] bool is_autoplay_flag(std::string_view argument);

// True when any argument (the program's own path included) is the autoplay flag.
[[nodiscard]] bool has_autoplay_flag(std::span<const char* const> arguments);

// "Vantori Launcher v0.0.3": the window title and the application's name.
[[nodiscard]] std::string launcher_title();

// The window of the launcher: 960 x 600 points, at least 860 x 540, vsync, heap made ready for
// the first GL work, and the embedded window icon when it decodes (decoding starts on a thread
// of its own with this call).
[[nodiscard]] WindowOptions launcher_window_options();

// Builds the application object for the window, with the pictures of `decoding` when it holds
// them (see embedded_pictures.hpp).
[[nodiscard]] std::unique_ptr<App> create_app(CreationContext& context, bool autoplay,
                                              std::future<EmbeddedPictures> decoding = {});

// Receives the application object before the window drives it, and gives the one to drive:
// benchmarks and tests watch the launcher this way.
using AppWrapper = std::function<std::unique_ptr<App>(std::unique_ptr<App>)>;

// Opens the launcher's window and runs it until it closes: the embedded pictures decode on a
// thread of their own while the window and its GL context are made. Fails as run_window does.
[[nodiscard]] std::expected<void, std::string> run_launcher(bool autoplay,
                                                            const AppWrapper& wrap = {});

// Runs the program: 0 when the window closed normally; 1 after writing "Error: <cause>" to
// standard error when the window or its GL context cannot be made.
int launcher_main(int argc, char** argv);

}  // namespace vantori
