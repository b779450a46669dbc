// One deadline for all of a test's waits: however many steps hang, the waits together end at
// it, and each failure says which step was waiting and that the test's deadline ended it.
#include "support/test_deadline.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/caught_failures.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"

namespace vantori::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The budget of this test, restored when it ends.
class Budget {
 public:
  explicit Budget(const char* seconds) { ::setenv("VANTORI_TEST_BUDGET_S", seconds, 1); }
  ~Budget() { ::unsetenv("VANTORI_TEST_BUDGET_S"); }
};

TEST(TestDeadline, StuckStepsTogetherEndAtTheTestsDeadlineNamingEachStep) {
  const Budget budget("3");
  const auto deadline = test_deadline();
  ASSERT_LE(deadline.left(), 3s);
  const auto failures = failures_of([] {
    for (const char* step : {"first", "second", "third"})
      (void)run_child({"/bin/sh", "-c", std::string("exec sleep 1000 # ") + step}, {}, 60s);
  });
  EXPECT_GE(Clock::now(), deadline.at);
  EXPECT_LT(Clock::now(), deadline.at + 2s);
  ASSERT_EQ(failures.size(), 3u);
  const std::string ends =
      " did not end by the test's deadline (3 s for all its waits, below its CTest limit); "
      "its process group was killed";
  // Each is described before it is killed, the last too, though the deadline has passed.
  for (const auto& [at, step] : {std::pair{0, "first"}, std::pair{2, "third"}}) {
    const std::string said = std::string("/bin/sh -c 'exec sleep 1000 # ") + step + "'" + ends +
                             " (it printed nothing)\nwhat process ";
    EXPECT_TRUE(failures[std::size_t(at)].starts_with(said)) << failures[std::size_t(at)];
  }
  // The first had the time to start: it sleeps. The third is cut off as it starts.
  EXPECT_NE(failures[0].find("(sleep): state S"), std::string::npos) << failures[0];
  // And a poll past it returns at once.
  const auto polled = Clock::now();
  EXPECT_FALSE(eventually([] { return false; }, 60s));
  EXPECT_LT(Clock::now() - polled, 100ms);
}

TEST(TestDeadline, AWaitEndsAtTheEarlierOfItsLimitAndTheTestsDeadline) {
  const Deadline far{Clock::now() + 100s, "by the far one"};
  const Deadline near = far.within(2s);
  EXPECT_EQ(near.text, "within 2 s");
  EXPECT_LE(near.left(), 2s);
  EXPECT_GT(near.left(), 1s);
  const Deadline capped = near.within(50s);
  EXPECT_EQ(capped.text, "within 2 s");
  EXPECT_EQ(capped.at, near.at);
  EXPECT_EQ(Deadline{}.within(1500ms).text, "within 1.5 s");
  EXPECT_EQ(Deadline{}.left(), std::chrono::milliseconds::max());
  EXPECT_EQ((Deadline{Clock::now() - 1s, "past"}.left()), 0ms);
  // Inside a test there is one, at most the budget away.
  EXPECT_LE(test_deadline().left(), k_test_budget);
  EXPECT_EQ(wait_deadline(5s).text, "within 5 s");
}

TEST(SecondsText, ShowsWholeAndPartSeconds) {
  const struct {
    std::chrono::milliseconds duration;
    const char* text;
  } cases[] = {
      {0ms, "0 s"}, {20s, "20 s"}, {1500ms, "1.5 s"}, {1005ms, "1.005 s"}, {250ms, "0.25 s"}};
  for (const auto& c : cases) EXPECT_EQ(seconds_text(c.duration), c.text);
}

}  // namespace
}  // namespace vantori::test
