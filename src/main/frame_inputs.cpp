/*
 * Each frame takes the SharedState lock once to move handed-over accounts and event codes into
 * Settings, which are then saved. Under the same lock it copies what the screens show into a
 * FrameInputs that the frame owns. The active event is copied out under the lock and turned into
 * its ad only after the lock is released.
 */
#include "main/frame_inputs.hpp"

#include <utility>

#include "text/drawn_text.hpp"

namespace vantori {

void store_worker_results(SharedFields& shared, Settings& settings, bool& event_popup_open,
                          const SaveSettings& save) {
  if (shared.new_account) {
    // std::exchange empties the shared slot, so each hand-over is stored and saved exactly once.
    settings.account = std::exchange(shared.new_account, std::nullopt);
    save(settings);
  }
  if (shared.new_event_code) {
    settings.event_code = std::exchange(shared.new_event_code, std::nullopt);
    save(settings);
    event_popup_open = false;
  }
}

void describe_active_event(const std::optional<std::pair<Event, TextureHandle>>& active,
                           FrameInputs& out) {
  out.active_event_name.reset();
  out.event_ad.reset();
  if (!active) return;
  const auto& [event, picture] = *active;
  out.active_event_name = event.name;
  // Without a picture the event still gets its name but no ad; a missing link becomes the empty
  // string.
  if (picture) out.event_ad = AdSlot{picture, event.name, event.url.value_or(std::string())};
}

FrameInputs take_frame_inputs(SharedState& shared, Settings& settings, bool& event_popup_open,
                              const SaveSettings& save) {
  FrameInputs in;
  std::optional<std::pair<Event, TextureHandle>> active;
  shared.with_lock([&](SharedFields& f) {
    store_worker_results(f, settings, event_popup_open, save);
    in.busy = f.busy;
    // Only what can be drawn is copied: an error may hold a whole server answer (megabytes),
    // which would otherwise be copied, under the lock, every frame.
    in.status_text = within_drawing_bound(f.status_text);
    in.progress = f.progress;
    if (f.error_text) in.error_text = within_drawing_bound(*f.error_text);
    in.sign_in_prompt = f.sign_in_prompt;
    in.ads = f.ads;
    active = f.active_event;
    // Taking the flag resets it, so only one frame sees each launch.
    in.game_launched = std::exchange(f.game_launched, false);
  });
  describe_active_event(active, in);
  return in;
}

}  // namespace vantori
