// Reading optional members of server documents without exceptions. Pure, any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantori {

// The member `key` of `object`, or JSON null when `object` is not an object or lacks it.
[[nodiscard]] const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

// The text of `value`, or the empty text when it is not a text.
[[nodiscard]] std::string text_or_empty(const nlohmann::json& value);

}  // namespace vantori
