// A GUI texture kept in OpenGL. Any thread may hold a handle, read its size and replace its
// picture; the GL calls run on the GUI thread (at once when called there, else at the loop's
// next wake). Pictures replaced several times before the GUI thread gets to them upload once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/window/gl_work_queue.hpp"
#include "platform/window/gui_context.hpp"

namespace vantori {

class GlTexture final : public Texture, public std::enable_shared_from_this<GlTexture> {
 public:
  static std::shared_ptr<GlTexture> create(std::shared_ptr<GlWorkQueue> queue, std::string name,
                                           RgbaImage image, TextureOptions options);
  ~GlTexture() override;

  const std::string& name() const override { return name_; }
  std::uint32_t width() const override;
  std::uint32_t height() const override;
  // Same size as the picture on the GPU: the pixels are replaced in place (glTexSubImage2D);
  // another size reallocates the texture under the same GL name. Pictures come with straight
  // alpha and are kept premultiplied, as the painter blends.
  void set_pixels(RgbaImage image) override;
  std::uintptr_t draw_id() const override { return gl_name_.load(); }

  // How many uploads allocated storage and how many replaced pixels in place.
  [[nodiscard]] int full_uploads() const { return full_uploads_.load(); }
  [[nodiscard]] int in_place_uploads() const { return in_place_uploads_.load(); }

  GlTexture(std::shared_ptr<GlWorkQueue> queue, std::string name, TextureOptions options);

 private:
  void upload();  // GUI thread

  std::shared_ptr<GlWorkQueue> queue_;
  std::string name_;
  TextureOptions options_;

  mutable std::mutex mutex_;
  std::optional<RgbaImage> pending_;
  std::uint32_t width_ = 0;  // of the newest picture, uploaded or not
  std::uint32_t height_ = 0;

  // GUI thread only, except that draw_id and the destructor read the name.
  std::atomic<std::uint32_t> gl_name_{0};
  std::uint32_t gpu_width_ = 0;
  std::uint32_t gpu_height_ = 0;
  std::atomic<int> full_uploads_{0};
  std::atomic<int> in_place_uploads_{0};
};

}  // namespace vantori
