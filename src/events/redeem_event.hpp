// Redeeming an event code at the event server. Blocking (one request, never retried); any
// worker thread, several at once. Keeps no state.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "events/event.hpp"

namespace vantori {

// The code with Unicode white space removed at both ends.
[[nodiscard]] std::string trim_event_code(std::string_view code);

// Code points of the trimmed code (a malformed byte counts as one).
[[nodiscard]] std::size_t event_code_length(std::string_view code);

// True when the trimmed code counts 4 to 256 code points, the lengths the server takes.
[[nodiscard]] bool event_code_length_ok(std::string_view code);

// Trims the code, checks its length (4 to 256 code points), POSTs {"code": ...} to
// <event server>/v1/redeem and reads the answer. Failures are the player's texts.
[[nodiscard]] std::expected<Event, std::string> redeem_event(std::string_view code);

}  // namespace vantori
