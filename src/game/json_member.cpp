/*
 * Lookups that return one shared static null for a missing key or a non-object, so chained member
 * calls need no checks.
 */
#include "game/json_member.hpp"

namespace vantori {

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

std::string text_or_empty(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace vantori
