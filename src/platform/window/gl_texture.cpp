/*
 * set_pixels premultiplies on the caller's thread, stores the image as pending under the mutex,
 * and queues a GUI-thread upload only when none is pending. upload takes that image, makes or
 * reuses the GL texture, and publishes its name through the atomic gl_name_. The destructor queues
 * the texture's deletion.
 */
#include "platform/window/gl_texture.hpp"

#include "platform/window/gl.hpp"
#include "platform/window/premultiplied_paint.hpp"

namespace vantori {

std::shared_ptr<GlTexture> GlTexture::create(std::shared_ptr<GlWorkQueue> queue, std::string name,
                                             RgbaImage image, TextureOptions options) {
  // Made by make_shared so that weak_from_this in set_pixels has an owner to refer to.
  auto texture = std::make_shared<GlTexture>(std::move(queue), std::move(name), options);
  texture->set_pixels(std::move(image));
  return texture;
}

GlTexture::GlTexture(std::shared_ptr<GlWorkQueue> queue, std::string name, TextureOptions options)
    : queue_(std::move(queue)), name_(std::move(name)), options_(options) {}

GlTexture::~GlTexture() {
  const GLuint id = gl_name_.load();
  if (id != 0) {
    // The id is captured by value: the texture object is gone by the time this runs.
    queue_->run_on_gui([id] { glDeleteTextures(1, &id); });
  }
}

std::uint32_t GlTexture::width() const {
  std::lock_guard lock(mutex_);
  return width_;
}

std::uint32_t GlTexture::height() const {
  std::lock_guard lock(mutex_);
  return height_;
}

void GlTexture::set_pixels(RgbaImage image) {
  // On the caller's thread (the video thread for its frames), on this texture's own copy.
  premultiply_pixels(image.pixels);
  bool queue_upload = false;
  {
    std::lock_guard lock(mutex_);
    width_ = image.width;
    height_ = image.height;
    // Three frames set before the GUI thread runs queue one task: the second and third replace the
    // pending image, so only the third is uploaded.
    queue_upload = !pending_.has_value();
    pending_ = std::move(image);
  }
  if (queue_upload) {
    // Weak, so a texture destroyed before the task runs is skipped instead of kept alive.
    queue_->run_on_gui([weak = weak_from_this()] {
      if (auto texture = weak.lock()) texture->upload();
    });
  }
}

void GlTexture::upload() {
  RgbaImage image;
  {
    std::lock_guard lock(mutex_);
    if (!pending_) return;
    image = std::move(*pending_);
    pending_.reset();
  }
  // An image with too few bytes is dropped: 2 by 2 needs 16.
  if (image.pixels.size() < std::size_t{image.width} * image.height * 4) return;

  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint id = gl_name_.load();
  const bool fresh = id == 0;
  if (fresh) {
    glGenTextures(1, &id);
  }
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const auto w = static_cast<GLsizei>(image.width);
  const auto h = static_cast<GLsizei>(image.height);
  // The same size overwrites the existing storage. A first upload or a new size redefines the
  // texture and sets its filter and wrap.
  if (!fresh && image.width == gpu_width_ && image.height == gpu_height_) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    ++in_place_uploads_;
  } else {
    const GLint filter = options_.filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    gpu_width_ = image.width;
    gpu_height_ = image.height;
    ++full_uploads_;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  gl_name_.store(id);
}

}  // namespace vantori
