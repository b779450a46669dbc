#include "main/launcher_app.hpp"

#include <imgui.h>

#include <cstdlib>
#include <thread>

#include "auth/skin_lookup.hpp"
#include "game/play.hpp"
#include "main/background_still.hpp"
#include "main/clear_color.hpp"
#include "main/embedded_pictures.hpp"
#include "main/frame_inputs.hpp"
#include "main/preview_presets.hpp"
#include "main/screenshot_mode.hpp"
#include "main/social_links.hpp"
#include "main/startup_worker.hpp"
#include "main/video_pacing.hpp"
#include "settings/settings_file.hpp"
#include "ui/launcher_screen.hpp"
#include "ui/palette.hpp"
#include "ui/visuals.hpp"
#include "ui/window_sizing.hpp"
#include "video/video_decode.hpp"

namespace vantori {

namespace {

constexpr float k_preview_skin_yaw = 2.4F;  // radians, the "turn" preset
constexpr const char* k_preview_player = "Kelvaran";

void apply_preview(LauncherApp& app, const PreviewPresets& presets) {
  if (presets.options) app.options_open = true;
  if (presets.light) app.settings.dark = false;
  if (presets.still) app.settings.video = false;
  if (presets.account) app.settings.account = OfflineAccount{k_preview_player};
  if (presets.code) app.event_popup_open = true;
  if (presets.turn) app.skin_yaw = k_preview_skin_yaw;
}

}  // namespace

LauncherApp::LauncherApp(GuiHandle gui_handle, bool autoplay_flag,
                         std::future<EmbeddedPictures> decoding)
    : gui(std::move(gui_handle)), frame_rx(nullptr), autoplay(autoplay_flag) {
  // Fonts: the window baked the pixel font as the first font of every size before this runs.

  EmbeddedPictures pictures = decoding.valid() ? decoding.get() : decode_embedded_pictures();

  // Background: the still and its blurred copy.
  frame_aspect = aspect_of(pictures.still.picture, frame_aspect);
  bg_texture = gui->load_texture("bg", std::move(pictures.still.picture), TextureOptions{});
  bg_blur_texture =
      gui->load_texture("bg-blur", std::move(pictures.still.blurred), TextureOptions{});

  settings = load_settings();
  shared = std::make_shared<SharedState>();

  // Video: started whatever the setting says; while it is off the thread waits on the full
  // channel. Its decoder's set-up and first pictures wait until the first frame has been shown:
  // that frame shows the still, and on a busy machine they would only delay it.
  auto [tx, rx] = make_frame_channel(2);
  frame_rx = std::move(rx);
  std::thread([tx = std::move(tx), shown = first_frame_shown.get_future()]() mutable {
    if (shown.get()) video_decode_thread(std::move(tx));
  }).detach();

  logo_texture = gui->load_texture("logo", std::move(pictures.logo), TextureOptions{});
  const auto links = social_links();
  for (std::size_t i = 0; i < links.size(); ++i) {
    link_textures[i] =
        gui->load_texture(links[i].name, std::move(pictures.link_icons[i]), TextureOptions{});
  }

  // Nothing is saved here; the next save writes the presets with it.
  apply_preview(*this, preview_presets(preview_text(std::getenv("VANTORI_PREVIEW"))));

  std::thread(startup_worker,
              StartupInput{install_folder(settings.install_dir), settings.event_code, shared, gui})
      .detach();

  if (autoplay && settings.account) start_play(settings, shared, gui, true);
}

LauncherApp::~LauncherApp() {
  if (frames_started < 2) first_frame_shown.set_value(false);  // gone before: no video at all
  shared->with_lock(
      [&](SharedFields& f) { store_worker_results(f, settings, event_popup_open, save_settings); });
}

void LauncherApp::update_frame(FrameContext& frame) {
  // The first frame has been shown when the second starts, which is asked for at once.
  if (frames_started < 2 && ++frames_started == 2) first_frame_shown.set_value(true);
  if (frames_started == 1) frame.gui.request_repaint();
  const FrameInputs in = take_frame_inputs(*shared, settings, event_popup_open, save_settings);

  if (in.game_launched) {
    if (autoplay) {
      frame.commands.close();
    } else {
      frame.commands.minimise();
    }
  }

  // One skin lookup per change of player name; signing out keeps the key.
  if (settings.account) {
    const std::string& name = account_name(*settings.account);
    if (name != skin_key) {
      skin_key = name;
      start_fetch_skin(*settings.account, frame.gui_handle, shared);
    }
  }

  const double t = frame.time;
  if (settings.video) {
    if (t >= next_frame_at) {
      if (auto video_frame = frame_rx.try_receive()) {
        frame_aspect = aspect_of(video_frame->picture, frame_aspect);
        bg_texture->set_pixels(std::move(video_frame->picture));
        bg_blur_texture->set_pixels(std::move(video_frame->blurred));
        next_frame_at = next_frame_due(next_frame_at, t);
      }
    }
    frame.gui.request_repaint_after(video_repaint_delay(next_frame_at, t));
  }

  if (screenshot_mode_step(frame) == ShotStep::EndProcess) {
    frame.commands.close();
    return;
  }

  const Palette palette = make_palette(settings.dark);
  apply_visuals(ImGui::GetStyle());

  // The central panel: the whole window, no margin, fill or border.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(frame.width, frame.height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  ImGui::Begin("launcher", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);
  draw_launcher_screen(*this, palette, in, frame.gui, t);
  ImGui::End();
  // A hover text that just appeared or changed is drawn at its old size; the next frame fits it.
  if (window_sizes_settling()) frame.gui.request_repaint();
}

std::array<float, 4> LauncherApp::clear_color() const {
  return vantori::clear_color();
}

}  // namespace vantori
