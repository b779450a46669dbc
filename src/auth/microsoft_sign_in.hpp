// The Microsoft device-code sign-in: device code, prompt, polling, token chain, and the result
// in SharedState. Runs on its own worker thread; the start function may be called from any
// thread (the play panel calls it on the GUI thread after setting busy and clearing the error).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/window/gui_context.hpp"
#include "state/shared_state.hpp"

namespace vantori {

// The whole sign-in on the calling thread; always ends by clearing busy and the prompt and
// setting either error_text or new_account.
void microsoft_sign_in_thread(SharedHandle state, GuiHandle gui);

// Starts microsoft_sign_in_thread detached; the thread owns both handles.
void start_microsoft_sign_in(SharedHandle state, GuiHandle gui);

// The polling period of a device-code answer's "interval": a whole number of 0 or more, else 5.
[[nodiscard]] std::uint64_t polling_period(const nlohmann::json& interval);

// Compact JSON with keys in byte order, as answers are quoted in messages; the device code
// (a secret of this sign-in) is masked.
[[nodiscard]] std::string quoted_answer(const nlohmann::json& answer);

}  // namespace vantori
