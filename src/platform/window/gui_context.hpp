// The GUI context: what worker threads may ask of the window. Every member may be called from
// any thread; the window's implementation does the GL work on the GUI thread. A context handle
// may outlive the window: requests made after the window closed are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "images/rgba_image.hpp"

namespace vantori {

enum class TextureFilter { Linear, Nearest };

// Edges are always clamped and no mipmaps are made.
struct TextureOptions {
  TextureFilter filter = TextureFilter::Linear;
};

// A GUI texture. Shared by its handles; the texture is freed (on the GUI thread) when the last
// handle goes. Any thread may hold a handle and call set_pixels.
class Texture {
 public:
  virtual ~Texture() = default;
  [[nodiscard]] virtual const std::string& name() const = 0;
  [[nodiscard]] virtual std::uint32_t width() const = 0;
  [[nodiscard]] virtual std::uint32_t height() const = 0;
  // Replaces the picture; the size may change.
  virtual void set_pixels(RgbaImage image) = 0;
  // The toolkit's id for drawing; only meaningful on the GUI thread (0 until uploaded).
  [[nodiscard]] virtual std::uintptr_t draw_id() const = 0;
};

using TextureHandle = std::shared_ptr<Texture>;

class GuiContext {
 public:
  virtual ~GuiContext() = default;
  // Asks for one more frame as soon as possible.
  virtual void request_repaint() = 0;
  // Asks for a frame no later than `seconds` from now.
  virtual void request_repaint_after(double seconds) = 0;
  // Puts the text on the desktop clipboard.
  virtual void copy_text(std::string text) = 0;
  // Creates a texture named `name` from the picture.
  [[nodiscard]] virtual TextureHandle load_texture(std::string name, RgbaImage image,
                                                   TextureOptions options) = 0;
};

using GuiHandle = std::shared_ptr<GuiContext>;

}  // namespace vantori
