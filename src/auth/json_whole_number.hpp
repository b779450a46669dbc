// Reading counts of seconds that servers send as JSON numbers. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace vantori {

// The value when it is a JSON number written as a whole number of 0 or more (no sign,
// fraction or exponent: the reader keeps such numbers unsigned), else none.
[[nodiscard]] inline std::optional<std::uint64_t> json_whole_number(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

}  // namespace vantori
