// A GuiContext without a window, for tests: it records every request. Any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/gui_context.hpp"

namespace vantori::test {

struct RecordedTexture {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TextureFilter filter = TextureFilter::Linear;
};

class HeadlessGui : public GuiContext {
 public:
  void request_repaint() override { ++repaints; }
  void request_repaint_after(double seconds) override;
  void copy_text(std::string text) override;
  TextureHandle load_texture(std::string name, RgbaImage image, TextureOptions options) override;

  std::atomic<int> repaints{0};
  [[nodiscard]] std::vector<std::string> clipboard() const;
  [[nodiscard]] std::vector<RecordedTexture> textures() const;
  [[nodiscard]] std::vector<double> timed_repaints() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> clipboard_;
  std::vector<RecordedTexture> textures_;
  std::vector<double> timed_;
};

// A HeadlessGui whose first `failures` calls of any kind throw std::bad_alloc, as they would
// when memory runs out in the middle of a worker.
class OutOfMemoryGui : public HeadlessGui {
 public:
  explicit OutOfMemoryGui(int failures) : failures_(failures) {}
  void request_repaint() override;
  void copy_text(std::string text) override;
  TextureHandle load_texture(std::string name, RgbaImage image, TextureOptions options) override;

 private:
  void fail_while_counting();
  std::atomic<int> failures_;
};

// A texture that only keeps its picture.
class HeadlessTexture : public Texture {
 public:
  HeadlessTexture(std::string name, RgbaImage image, TextureOptions options);
  const std::string& name() const override { return name_; }
  std::uint32_t width() const override;
  std::uint32_t height() const override;
  void set_pixels(RgbaImage image) override;
  std::uintptr_t draw_id() const override { return 0; }
  [[nodiscard]] RgbaImage image() const;
  [[nodiscard]] TextureOptions options() const { return options_; }

 private:
  std::string name_;
  TextureOptions options_;
  mutable std::mutex mutex_;
  RgbaImage image_;
};

}  // namespace vantori::test
