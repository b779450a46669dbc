// Turning downloaded picture bytes into GUI textures. Any thread (the GuiContext takes care of
// handing the upload to the GUI thread).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/window/gui_context.hpp"

namespace vantori {

// Decodes PNG, JPEG or TIFF bytes (see decode_image) and creates a texture named `name` with
// linear filtering. Undecodable bytes give none, silently.
[[nodiscard]] std::optional<TextureHandle> load_texture_from_bytes(
    GuiContext& gui, std::string name, std::span<const std::uint8_t> bytes);

}  // namespace vantori
