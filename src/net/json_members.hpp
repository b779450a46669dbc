// Reading optional members of server JSON (answers and documents whose shape the launcher does
// not control) without exceptions: a missing member, a member of the wrong type and a value
// that is not an object all read as "nothing". Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantori {

// The member `key` of `object`, or JSON null when `object` is not an object or lacks it.
[[nodiscard]] const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

// The first element of `array`, or JSON null when it is not an array or is empty.
[[nodiscard]] const nlohmann::json& first_element(const nlohmann::json& array);

// The text of `value` when it is a text, else none.
[[nodiscard]] std::optional<std::string> optional_text(const nlohmann::json& value);

// The text of `value`, or the empty text when it is not a text.
[[nodiscard]] std::string text_or_empty(const nlohmann::json& value);

// The value when it is a JSON number written as a whole number of 0 or more (no sign,
// fraction or exponent: the reader keeps such numbers unsigned), else none.
[[nodiscard]] std::optional<std::uint64_t> whole_number(const nlohmann::json& value);

}  // namespace vantori
