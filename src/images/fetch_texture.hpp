// Downloading a picture and turning it into a GUI texture. Blocks for the download; any worker
// thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "platform/window/gui_context.hpp"

namespace vantori {

// get_bytes of a picture's address, at most config().picture_limit bytes: a longer answer fails
// with the client's over-long-body text.
[[nodiscard]] std::expected<Bytes, std::string> fetch_picture(std::string_view url);

// fetch_picture of `url`, then load_texture_from_bytes under `name` (linear filtering). A failed
// download or an undecodable picture gives a null handle, silently.
[[nodiscard]] TextureHandle fetch_texture(GuiContext& gui, std::string name, std::string_view url);

}  // namespace vantori
