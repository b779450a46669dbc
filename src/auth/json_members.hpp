// Reading members of server answers: texts and counts of seconds. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vantori {

// The value when it is a JSON number written as a whole number of 0 or more (no sign,
// fraction or exponent: the reader keeps such numbers unsigned), else none.
[[nodiscard]] inline std::optional<std::uint64_t> json_whole_number(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

// The text at `key` when `value` is an object whose member there is a text, else none.
[[nodiscard]] inline std::optional<std::string> json_text_member(const nlohmann::json& value,
                                                                 const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace vantori
