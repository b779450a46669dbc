// The mailbox between worker threads and the window: one record behind one mutex.
// Any thread may call with_lock; no other lock of the launcher is held while taking it, and
// nothing slow (network, disk) happens inside the callback (the one exception: the per-frame
// update saves launcher.json under it).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "auth/device_code_prompt.hpp"
#include "auth/skin_texture.hpp"
#include "events/event.hpp"
#include "main/ad_slot.hpp"
#include "pack/pack_records.hpp"
#include "platform/window/gui_context.hpp"
#include "settings/settings.hpp"

namespace vantori {

struct SharedFields {
  std::string status_text;
  float progress = 0.0F;  // 0 to 1
  bool busy = false;      // a Play, sign-in or event-code task runs
  std::optional<std::string> error_text;
  std::optional<DeviceCodePrompt> sign_in_prompt;
  std::optional<Account> new_account;         // one-shot: taken by the next frame
  std::optional<std::string> new_event_code;  // one-shot: taken by the next frame
  bool game_launched = false;                 // one-shot: taken by the next frame
  std::optional<SkinTexture> skin;
  std::array<std::optional<AdSlot>, 2> ads;                     // [0] left slot, [1] right slot
  std::optional<std::pair<Event, TextureHandle>> active_event;  // texture may be null
  std::map<std::string, Optional> optional_mods;                // by pack path, in byte order
};

class SharedState {
 public:
  // Runs `f` with the fields while holding the mutex and gives what `f` gives.
  template <typename F>
  decltype(auto) with_lock(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(fields_);
  }

 private:
  std::mutex mutex_;
  SharedFields fields_;
};

// Shared by the application object and every worker; the record lives until the last goes.
using SharedHandle = std::shared_ptr<SharedState>;

// Called with (text, fraction); calling it sets the status line. Safe from several threads.
using StatusCallback = std::function<void(const std::string& text, float fraction)>;

// Called with (done, total) after each finished download, from the downloader's threads, in
// any order of arrival.
using ProgressCallback = std::function<void(std::size_t done, std::size_t total)>;

// Replaces status_text and progress under the lock and asks for a repaint.
void set_status(const SharedHandle& state, GuiContext& gui, const std::string& text,
                float fraction);

// A StatusCallback that calls set_status; it borrows both, which must outlive it.
[[nodiscard]] StatusCallback status_callback(const SharedHandle& state, GuiContext& gui);

}  // namespace vantori
