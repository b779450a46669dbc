// The strict reader of the event server's answer. Pure, any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "events/event.hpp"

namespace vantori {

// Reads `body` as exactly one Event (object or positional array form), with only white space
// after it. A failure gives the reader's message with its line and column, e.g.
// "missing field `pack` at line 1 column 24". The id is not checked here (see valid_event_id).
[[nodiscard]] std::expected<Event, std::string> parse_event_answer(std::string_view body);

// 1 to 64 bytes of a-z, 0-9, "_" and "-": the id names a folder and a texture.
[[nodiscard]] bool valid_event_id(std::string_view id);

}  // namespace vantori
