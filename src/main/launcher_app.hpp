// The application object: the one record the GUI thread keeps from the first frame to the last.
// Only the GUI thread touches it; the per-frame update and the screens read and change its
// fields directly. Workers get copies and handles of their own, never the object.
#pragma once

#include <array>
#include <future>
#include <string>

#include "main/embedded_pictures.hpp"
#include "platform/window/app.hpp"
#include "platform/window/gui_context.hpp"
#include "settings/settings.hpp"
#include "state/shared_state.hpp"
#include "text/composed_texts.hpp"
#include "video/video_frame.hpp"

namespace vantori {

class LauncherApp final : public App {
 public:
  // Registers nothing with the toolkit itself (the window bakes the pixel font before the
  // creator runs); uploads the embedded pictures, reads launcher.json, starts the video thread
  // (which starts decoding once the first frame has been shown) and the start-up worker, applies
  // VANTORI_PREVIEW and, under "--autoplay" with a stored account, starts the Play road. The
  // pictures come from `decoding` (started before the window opened, see embedded_pictures.hpp), or
  // are decoded here when it holds none.
  LauncherApp(GuiHandle gui, bool autoplay, std::future<EmbeddedPictures> decoding = {});
  // Stores (and saves) an account or event code a worker handed over after the last frame, so
  // closing the window never loses it.
  ~LauncherApp() override;
  LauncherApp(const LauncherApp&) = delete;
  LauncherApp& operator=(const LauncherApp&) = delete;

  void update_frame(FrameContext& frame) override;
  [[nodiscard]] std::array<float, 4> clear_color() const override;

  GuiHandle gui;  // the context handed to workers

  TextureHandle bg_texture;       // "bg": the still, then every shown video frame
  TextureHandle bg_blur_texture;  // "bg-blur": blurred copy of bg_texture
  TextureHandle logo_texture;     // "logo"
  FrameReceiver frame_rx;         // receiving end of the video's frame channel
  std::string offline_name_input;
  std::array<TextureHandle, 3> link_textures;  // icons of social_links, in its order
  std::string skin_key;                        // player name of the last skin lookup started
  std::string event_code_input;
  Settings settings;
  SharedHandle shared;
  // The composed forms of the texts from outside that the screens show.
  ComposedTexts composed_texts;
  double next_frame_at = 0.0;  // seconds of GUI time at which the next video frame is due
  float frame_aspect = 1672.0F / 941.0F;  // width / height of the picture in bg_texture
  float card_height = 380.0F;             // points, as measured on the previous frame
  float skin_yaw = 0.45F;                 // radians
  bool options_open = false;
  bool autoplay = false;
  bool event_popup_open = false;

 private:
  std::promise<bool> first_frame_shown;  // true: the video thread may decode; false: it ends
  int frames_started = 0;                // counted up to 2
};

}  // namespace vantori
