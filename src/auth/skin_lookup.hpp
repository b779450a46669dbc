// Finding and uploading the skin of an account's player. Runs on its own worker thread; the
// start function may be called from any thread (the per-frame update calls it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/textures_document.hpp"
#include "net/http.hpp"
#include "platform/window/gui_context.hpp"
#include "settings/settings.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// The whole lookup on the calling thread. Stores a new SharedState::skin, or nothing when the
// picture cannot be fetched or decoded. Never reports a failure.
void fetch_skin_thread(Account account, GuiHandle gui, SharedHandle state);

// Starts fetch_skin_thread detached; the thread owns the account copy and both handles.
void start_fetch_skin(Account account, GuiHandle gui, SharedHandle state);

// The skin entry of the account's player; every failure on the way gives no url, not slim.
[[nodiscard]] SkinEntry find_skin_entry(const Account& account);

// Every "http://" in `address` replaced by "https://".
[[nodiscard]] std::string with_https(std::string_view address);

}  // namespace vantori
