// What one frame takes out of SharedState: worker results moved into Settings (and saved), and
// copies of what the screens show. GUI thread only (it takes the SharedState lock once).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "auth/device_code_prompt.hpp"
#include "main/ad_slot.hpp"
#include "settings/settings.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// Copies owned by the frame; nothing here points into the shared record.
struct FrameInputs {
  bool busy = false;
  std::string status_text;
  float progress = 0.0F;
  std::optional<std::string> error_text;
  std::optional<DeviceCodePrompt> sign_in_prompt;
  std::array<std::optional<AdSlot>, 2> ads;  // left, right
  std::optional<std::string> active_event_name;
  std::optional<AdSlot> event_ad;  // only when the active event's picture exists
  bool game_launched = false;      // the one-shot signal, taken
};

using SaveSettings = std::function<void(const Settings&)>;

// Moves a new account, then a new event code, into `settings`, saving after each; a new code
// also closes the event popup. Call under the lock.
void store_worker_results(SharedFields& shared, Settings& settings, bool& event_popup_open,
                          const SaveSettings& save);

// The name and the advertisement the screen makes of the active event.
void describe_active_event(const std::optional<std::pair<Event, TextureHandle>>& active,
                           FrameInputs& out);

// One lock: store_worker_results, the copies, and the game-launched signal taken.
[[nodiscard]] FrameInputs take_frame_inputs(SharedState& shared, Settings& settings,
                                            bool& event_popup_open, const SaveSettings& save);

}  // namespace vantori
