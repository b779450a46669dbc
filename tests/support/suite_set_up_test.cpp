// A suite whose set-up fails: its tests fail saying so, since CTest counts the skipped tests
// that the test framework leaves otherwise as passed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/child_process.hpp"

namespace vantori::test {
namespace {

constexpr const char* k_set_up_env = "VANTORI_FAIL_SET_UP";

// Not a test of its own: run by the next test, in a child process, with a failing set-up.
class FailingSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv(k_set_up_env) != nullptr) ADD_FAILURE() << "the server did not start";
  }
};

TEST_F(FailingSetUp, Runs) {
  if (std::getenv(k_set_up_env) == nullptr)
    GTEST_SKIP() << "runs only as the child of ItsTestsFailSayingSo";
}

TEST(SuiteSetUp, ItsTestsFailSayingSo) {
  const auto result = run_child(
      {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=FailingSetUp.*"},
      {{k_set_up_env, "1"}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.out.find("the server did not start"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("the set-up of FailingSetUp failed (above), so this test did not run"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("[  FAILED  ] FailingSetUp.Runs"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("[  SKIPPED ]"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace vantori::test
