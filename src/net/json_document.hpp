// Reading one whole JSON document (a server's answer, a cached copy) into a generic value.
// Pure; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantori {

// `text` as exactly one JSON value with only white space around it, nested at most
// k_max_json_nesting levels deep; otherwise the JSON reader's message (or one worded like it),
// which names the line and column.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text);

}  // namespace vantori
