#include "main/still_app.hpp"

#include <imgui.h>

#include "embedded/background_jpg.hpp"
#include "images/decode_image.hpp"
#include "main/clear_color.hpp"
#include "main/screenshot_mode.hpp"

namespace vantori {

StillApp::StillApp(GuiContext& gui) {
  // The embedded picture is part of the program and always decodes.
  RgbaImage still = decode_image(embedded::background_jpg()).value_or(RgbaImage{});
  if (still.height > 0) {
    frame_aspect_ = static_cast<float>(still.width) / static_cast<float>(still.height);
  }
  bg_texture_ = gui.load_texture("bg", std::move(still), TextureOptions{});
}

void StillApp::update_frame(FrameContext& frame) {
  if (screenshot_mode_step(frame) == ShotStep::EndProcess) {
    frame.commands.close();
    return;
  }
  // Cover-fit: keep the picture's aspect and cut it equally on both sides of the long axis.
  const float a = frame.height > 0.0f ? frame.width / frame.height : 1.0f;
  const float f = frame_aspect_;
  ImVec2 uv0(0.0f, 0.0f);
  ImVec2 uv1(1.0f, 1.0f);
  if (a > f) {
    uv0.y = (1.0f - f / a) / 2.0f;
    uv1.y = (1.0f + f / a) / 2.0f;
  } else {
    uv0.x = (1.0f - a / f) / 2.0f;
    uv1.x = (1.0f + a / f) / 2.0f;
  }
  ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(bg_texture_->draw_id()),
                                           ImVec2(0.0f, 0.0f), ImVec2(frame.width, frame.height),
                                           uv0, uv1);
}

std::array<float, 4> StillApp::clear_color() const {
  return vantori::clear_color();
}

}  // namespace vantori
