/*
 * Saves the window's picture to the file named by VANTORI_SHOT and keeps frames coming until that
 * picture exists. screenshot_mode_step runs each frame: it asks for a capture once frame time
 * passes k_screenshot_after. On the frame that carries the picture, it hands the picture to
 * write_image_file, which picks an stb writer from the extension.
 */
#include "main/screenshot_mode.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "text/utf8.hpp"

namespace vantori {

std::expected<void, std::string> write_image_file(const std::filesystem::path& path,
                                                  const RgbaImage& image) {
  std::string ext = path.extension().string();
  // Lower-casing first lets "SHOT.PNG" and "shot.png" pick the same writer.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  // A zero side or a buffer shorter than width × height × 4 bytes is refused; a 2 × 3 picture
  // needs at least 24 bytes, which each writer reads.
  if (w == 0 || h == 0 || image.pixels.size() < std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("imagen vacía"));
  }
  const std::string file = path.string();
  const void* data = image.pixels.data();
  int ok = 0;
  if (ext == ".png") {
    // Rows are packed RGBA with no padding, so the stride is w * 4.
    ok = stbi_write_png(file.c_str(), w, h, 4, data, w * 4);
  } else if (ext == ".jpg" || ext == ".jpeg") {
    ok = stbi_write_jpg(file.c_str(), w, h, 4, data, 90);
  } else if (ext == ".bmp") {
    ok = stbi_write_bmp(file.c_str(), w, h, 4, data);
  } else if (ext == ".tga") {
    ok = stbi_write_tga(file.c_str(), w, h, 4, data);
  } else {
    return std::unexpected("formato de imagen desconocido: " + file);
  }
  if (ok == 0) return std::unexpected("no se pudo escribir " + file);
  return {};
}

ShotStep screenshot_mode_step(FrameContext& frame) {
  const char* value = std::getenv("VANTORI_SHOT");
  if (value == nullptr || !is_valid_utf8(value)) return ShotStep::Continue;
  if (frame.screenshot) {
    // The mode ends the run whether or not the file could be written.
    (void)write_image_file(std::filesystem::path(value), *frame.screenshot);
    return ShotStep::EndProcess;
  }
  // Strictly greater, so at exactly 3.0 s no capture is asked for yet.
  if (frame.time > k_screenshot_after) frame.commands.screenshot();
  frame.gui.request_repaint();
  return ShotStep::Continue;
}

}  // namespace vantori
