/*
 * Each accessor returns a reference either into the given value or to one shared null value, so a
 * missing or mistyped member can be passed on and looked into again without checks.
 */
#include "net/json_members.hpp"

namespace vantori {

namespace {

const nlohmann::json& null_value() {
  // Built once, on first use: a default-built json is null, and the reference stays valid for the
  // rest of the run.
  static const nlohmann::json value;
  return value;
}

}  // namespace

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return null_value();
  const auto it = object.find(key);
  return it == object.end() ? null_value() : *it;
}

const nlohmann::json& first_element(const nlohmann::json& array) {
  if (!array.is_array() || array.empty()) return null_value();
  return array.front();
}

std::optional<std::string> optional_text(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::string text_or_empty(const nlohmann::json& value) {
  return optional_text(value).value_or("");
}

std::optional<std::uint64_t> whole_number(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

}  // namespace vantori
