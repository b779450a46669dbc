// The screenshot mode: with VANTORI_SHOT naming a file, the window's picture is written there
// after 3 seconds and the process ends with status 0. GUI thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "images/rgba_image.hpp"
#include "platform/window/app.hpp"

namespace vantori {

// Frame time after which the picture is asked for, in seconds.
inline constexpr double k_screenshot_after = 3.0;

// Writes the picture in the format named by the path's extension, in any letter case: .png,
// .jpg or .jpeg (quality 90), .bmp, .tga. Another extension or a failed write is an error.
[[nodiscard]] std::expected<void, std::string> write_image_file(const std::filesystem::path& path,
                                                                const RgbaImage& image);

enum class ShotStep { Continue, EndProcess };

// One frame of the mode; reads VANTORI_SHOT every time (absent or not UTF-8: nothing happens).
// A picture delivered this frame is saved (failures are dropped) and EndProcess tells the
// caller to close the window at once, drawing nothing. Otherwise, past 3 seconds, it asks for
// the screenshot, and it asks for the next frame so that frames keep coming.
[[nodiscard]] ShotStep screenshot_mode_step(FrameContext& frame);

}  // namespace vantori
