/*
 * Decides whether a version entry's rule list admits this machine: rules are read in order, and
 * each one without features whose os condition fits overwrites the verdict with whether its action
 * is allow, so the last fitting rule decides and none leaves false.
 */
#include "game/rules.hpp"

namespace vantori {
namespace {

bool text_is(const nlohmann::json& object, const char* key, const char* value) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

bool os_matches(const nlohmann::json& rule) {
  if (!rule.is_object()) return true;
  const auto os = rule.find("os");
  if (os == rule.end() || !os->is_object()) return true;
  const auto name = os->find("name");
  if (name != os->end() && name->is_string() && name->get_ref<const std::string&>() != "osx") {
    return false;
  }
  // Only the 32-bit processor condition can exclude this machine.
  return !text_is(*os, "arch", "x86");
}

}  // namespace

bool rules_allow(const nlohmann::json& rules) {
  if (!rules.is_array()) return true;
  bool allowed = false;
  for (const auto& rule : rules) {
    if (rule.is_object() && rule.contains("features")) continue;
    if (!os_matches(rule)) continue;
    // A non-object element fits any os, yet it sets the verdict to not allowed.
    allowed = rule.is_object() && text_is(rule, "action", "allow");
  }
  return allowed;
}

}  // namespace vantori
