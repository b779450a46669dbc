// The embedded pictures of the application object, decoded: the background still with its
// blurred copy, the logo and the three link icons. Decoding them is the slowest step of the
// constructor (the still alone about 10 ms, and several times that while the process's memory
// is still fresh), so the program starts it on a thread of its own before it opens the window
// and the constructor only uploads the results. Any thread.
#pragma once

#include <array>
#include <future>

#include "images/rgba_image.hpp"
#include "main/background_still.hpp"

namespace vantori {

struct EmbeddedPictures {
  StillPictures still;
  RgbaImage logo;
  std::array<RgbaImage, 3> link_icons;  // in the order of social_links
};

// Decodes them all on the calling thread.
[[nodiscard]] EmbeddedPictures decode_embedded_pictures();

// Starts decode_embedded_pictures on a thread of its own.
[[nodiscard]] std::future<EmbeddedPictures> start_decoding_embedded_pictures();

}  // namespace vantori
