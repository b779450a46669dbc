// Redeeming an event code at the event server. Blocking (one request, never retried); any
// worker thread, several at once. Keeps no state.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "events/event.hpp"

namespace vantori {

// The code with Unicode white space removed at both ends.
[[nodiscard]] std::string trim_event_code(std::string_view code);

// Trims the code, checks its length (4 to 256 code points), POSTs {"code": ...} to
// <event server>/v1/redeem and reads the answer. Failures are the player's texts.
[[nodiscard]] std::expected<Event, std::string> redeem_event(std::string_view code);

}  // namespace vantori
