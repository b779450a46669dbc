#include "main/launcher_main.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <future>

#include "embedded/window_icon_png.hpp"
#include "images/decode_image.hpp"
#include "main/launcher_app.hpp"
#include "platform/process/program_arguments.hpp"
#include "platform/window/run_window.hpp"
#include "state/config.hpp"

namespace vantori {

bool is_autoplay_flag(std::string_view argument) {
  return argument == "--autoplay";
}

bool has_autoplay_flag(std::span<const char* const> arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return argument != nullptr && is_autoplay_flag(argument);
  });
}

std::string launcher_title() {
  return fmt::format("Vantori Launcher v{}", k_launcher_version);
}

WindowOptions launcher_window_options() {
  WindowOptions options;
  options.title = launcher_title();
  options.width = 960;
  options.height = 600;
  options.min_width = 860;
  options.min_height = 540;
  options.vsync = true;
  // At 960 x 600 the screens' scale is 1: the largest text, 26 points, is 26 pixels.
  options.first_frame_font_pixels = 26;
  // The driver's copies of the background still and its blurred twin, the logo, the icons and
  // the first frame's font sizes (1 MB), and its first shader compilations and draw: 20 MiB
  // started fastest, of 0, 12, 20 and 30 (more pages cost more to touch than they save).
  options.start_up_heap_bytes = std::size_t{20} << 20;
  // A picture that does not decode only leaves the window without an icon.
  auto icon = std::async(std::launch::async, [] {
                return decode_image(embedded::window_icon_png());
              }).share();
  options.icon = [icon] { return icon.get(); };
  return options;
}

std::unique_ptr<App> create_app(CreationContext& context, bool autoplay,
                                std::future<EmbeddedPictures> decoding) {
  return std::make_unique<LauncherApp>(context.gui, autoplay, std::move(decoding));
}

std::expected<void, std::string> run_launcher(bool autoplay, const AppWrapper& wrap) {
  std::future<EmbeddedPictures> decoding = start_decoding_embedded_pictures();
  return run_window(launcher_title(), launcher_window_options(), [&](CreationContext& context) {
    auto app = create_app(context, autoplay, std::move(decoding));
    return wrap ? wrap(std::move(app)) : std::move(app);
  });
}

int launcher_main(int argc, char** argv) {
  // The self-update restarts the program with these.
  set_program_arguments(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  const bool autoplay =
      has_autoplay_flag(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  const auto ran = run_launcher(autoplay);
  if (!ran) {
    fmt::print(stderr, "Error: {}\n", ran.error());
    return 1;
  }
  return 0;
}

}  // namespace vantori
