// Reading one whole JSON document (a server's answer, a cached copy) into a generic value.
// Pure; any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantori {

// `text` as exactly one JSON value with only white space around it, nested at most
// k_max_json_nesting levels deep; otherwise the JSON reader's message (or one worded like it),
// which names the line and column.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text);

// The two refusals that parse_json_document adds to the JSON reader's own, for a reader of the
// same text that builds no tree: a level nested too deep (checked before reading), and, for a
// text that the reader accepted, a NUL byte in it (which the reader takes for the end of the
// text). None when the text passes.
[[nodiscard]] std::optional<std::string> nesting_refusal(std::string_view text);
[[nodiscard]] std::optional<std::string> nul_byte_refusal(std::string_view text);

}  // namespace vantori
