// Small PNG pictures for servers that hand out images in tests. Any thread.
#pragma once

#include <string>

namespace vantori::test {

// A width by height RGBA PNG, opaque, one colour (0xRRGGBB).
[[nodiscard]] std::string png_picture(int width, int height, unsigned rgb = 0x2080C0);

}  // namespace vantori::test
