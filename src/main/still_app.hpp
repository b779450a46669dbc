// The application shown until the launcher's screens are built: the background still,
// covering the window, and nothing else (screenshot mode included). GUI thread only.
#pragma once

#include <memory>

#include "platform/app.hpp"

namespace vantori {

class StillApp final : public App {
 public:
  explicit StillApp(GuiContext& gui);
  void update_frame(FrameContext& frame) override;
  [[nodiscard]] std::array<float, 4> clear_color() const override;

 private:
  TextureHandle bg_texture_;
  float frame_aspect_ = 1.0f;  // width / height of the picture
};

}  // namespace vantori
