/*
 * Records each GUI request so tests can read it back: repaints count in an atomic, the other
 * requests append under one mutex, and the readers return copies under that same lock, so workers
 * may keep calling while a test reads. OutOfMemoryGui checks its failure count before handing a
 * call on to HeadlessGui, so a call that throws records nothing.
 */
#include "support/headless_gui.hpp"

#include <new>

namespace vantori::test {

void OutOfMemoryGui::fail_while_counting() {
  // fetch_sub gives the value before the decrement: with failures_ = 2 the first two calls see 2
  // and 1 and throw, the third sees 0 and goes on, and later calls push the count below zero and
  // never throw again.
  if (failures_.fetch_sub(1) > 0) throw std::bad_alloc();
}

void OutOfMemoryGui::request_repaint() {
  fail_while_counting();
  HeadlessGui::request_repaint();
}

void OutOfMemoryGui::copy_text(std::string text) {
  fail_while_counting();
  HeadlessGui::copy_text(std::move(text));
}

TextureHandle OutOfMemoryGui::load_texture(std::string name, RgbaImage image,
                                           TextureOptions options) {
  fail_while_counting();
  return HeadlessGui::load_texture(std::move(name), std::move(image), options);
}

void HeadlessGui::request_repaint_after(double seconds) {
  std::lock_guard lock(mutex_);
  timed_.push_back(seconds);
}

void HeadlessGui::copy_text(std::string text) {
  std::lock_guard lock(mutex_);
  clipboard_.push_back(std::move(text));
}

TextureHandle HeadlessGui::load_texture(std::string name, RgbaImage image, TextureOptions options) {
  {
    std::lock_guard lock(mutex_);
    // The record is made before `name` and `image` are moved below, and the block releases the
    // lock before the texture is built.
    textures_.push_back({name, image.width, image.height, options.filter});
  }
  return std::make_shared<HeadlessTexture>(std::move(name), std::move(image), options);
}

std::vector<std::string> HeadlessGui::clipboard() const {
  std::lock_guard lock(mutex_);
  // A copy, so the caller reads it without holding the lock while workers append.
  return clipboard_;
}

std::vector<RecordedTexture> HeadlessGui::textures() const {
  std::lock_guard lock(mutex_);
  return textures_;
}

std::vector<double> HeadlessGui::timed_repaints() const {
  std::lock_guard lock(mutex_);
  return timed_;
}

HeadlessTexture::HeadlessTexture(std::string name, RgbaImage image, TextureOptions options)
    : name_(std::move(name)), options_(options), image_(std::move(image)) {}

std::uint32_t HeadlessTexture::width() const {
  std::lock_guard lock(mutex_);
  return image_.width;
}

std::uint32_t HeadlessTexture::height() const {
  std::lock_guard lock(mutex_);
  return image_.height;
}

void HeadlessTexture::set_pixels(RgbaImage image) {
  std::lock_guard lock(mutex_);
  image_ = std::move(image);
}

RgbaImage HeadlessTexture::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

}  // namespace vantori::test
