// Whether a rule-guarded entry of a version document applies to this machine. Pure, any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace vantori {

// `rules` is the entry's "rules" member (JSON null when missing). The machine is macOS with no
// feature flags on a 64-bit processor: the last rule whose "os" matches decides; rules with
// "features" are ignored; no matching rule means the entry does not apply.
[[nodiscard]] bool rules_allow(const nlohmann::json& rules);

}  // namespace vantori
