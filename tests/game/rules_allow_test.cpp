/*
 * Table-driven checks of rules_allow as it decides on macOS without features. Each case is parsed
 * from JSON text and must give its expected verdict; the table covers input that is not an array,
 * empty arrays, rule order, os name and arch matching, feature rules and malformed elements.
 * Together the cases show that a later applicable rule overrides an earlier one, that an empty or
 * feature-only list denies, and that exact-case "osx" is the only os name matched.
 */
#include "game/rules.hpp"

#include <gtest/gtest.h>

namespace vantori {
namespace {

using nlohmann::json;

// One table row: a label printed on failure, the rules as JSON text and the verdict expected.
struct RulesCase {
  const char* name;
  const char* rules;  // JSON text
  bool allowed;
};

// Rows parse at test time, so a typo in the JSON text throws inside the test instead of failing to
// compile.
const RulesCase k_cases[] = {
    {"missing member (null)", "null", true},
    {"not an array", R"({"action": "allow"})", true},
    {"a text", R"("deny")", true},
    {"empty array", "[]", false},
    {"plain allow", R"([{"action": "allow"}])", true},
    {"plain disallow", R"([{"action": "disallow"}])", false},
    {"later applicable rule wins",
     R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])", false},
    {"later rule for another system does not apply",
     R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "windows"}}])", true},
    {"allow for another system only", R"([{"action": "allow", "os": {"name": "linux"}}])", false},
    {"allow for osx", R"([{"action": "allow", "os": {"name": "osx"}}])", true},
    {"allow osx on x86", R"([{"action": "allow", "os": {"name": "osx", "arch": "x86"}}])", false},
    {"allow with another arch only", R"([{"action": "allow", "os": {"arch": "arm64"}}])", true},
    {"allow x86 only", R"([{"action": "allow", "os": {"arch": "x86"}}])", false},
    {"arch is exact", R"([{"action": "allow", "os": {"arch": "X86"}}])", true},
    {"os name is exact", R"([{"action": "allow", "os": {"name": "OSX"}}])", false},
    {"os name not a text passes", R"([{"action": "allow", "os": {"name": 7}}])", true},
    {"os not an object passes", R"([{"action": "allow", "os": "linux"}])", true},
    {"os version is not looked at",
     R"([{"action": "allow", "os": {"name": "osx", "version": "^10\\.5\\.\\d$"}}])", true},
    {"only feature rules", R"([{"action": "allow", "features": {"is_demo_user": true}}])", false},
    {"feature rule with any value is skipped",
     R"([{"action": "allow"}, {"action": "disallow", "features": null}])", true},
    {"capital Allow denies", R"([{"action": "Allow"}])", false},
    {"no action denies", R"([{"os": {"name": "osx"}}])", false},
    {"action not a text denies", R"([{"action": true}])", false},
    {"a text element applies and denies", R"([{"action": "allow"}, "allow"])", false},
    {"a number element applies and denies", R"([{"action": "allow"}, 1])", false},
    {"allow after a text element", R"(["x", {"action": "allow"}])", true},
    {"the typical lwjgl macOS exclusion",
     R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])", false},
    {"the typical windows-only natives", R"([{"action": "allow", "os": {"name": "windows"}}])",
     false},
};

// Parameterised fixture; every row of k_cases becomes its own test instance under the prefix
// "Table".
class RulesAllow : public testing::TestWithParam<RulesCase> {};

TEST_P(RulesAllow, DecidesAsMacOsWithoutFeatures) {
  const RulesCase& c = GetParam();
  // The label and raw text are printed so a failing row can be found in the table.
  EXPECT_EQ(rules_allow(json::parse(c.rules)), c.allowed) << c.name << ": " << c.rules;
}

INSTANTIATE_TEST_SUITE_P(Table, RulesAllow, testing::ValuesIn(k_cases));

}  // namespace
}  // namespace vantori
