#include "support/test_deadline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace vantori::test {

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point k_program_start = Clock::now();

// When the last test of this process ended; the next test's budget counts from there.
std::atomic<Clock::rep> last_test_end{k_program_start.time_since_epoch().count()};

// Notes when each test ends. It also fails the tests that a failed suite set-up skips (a
// server that did not start, a child that did not end): CTest counts a skipped test as passed,
// and the set-up's failure would pass unseen.
class TestRun : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (suite != nullptr && suite->ad_hoc_test_result().Failed())
      ADD_FAILURE() << "the set-up of " << suite->name() << " failed (above), so this test did "
                    << "not run";
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    last_test_end = Clock::now().time_since_epoch().count();
  }
};

// Before main: the listener must see every test, the first one included.
const bool k_listening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestRun);
  return true;
}();

std::chrono::milliseconds budget() {
  const char* text = std::getenv("VANTORI_TEST_BUDGET_S");
  if (text != nullptr) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end != text && seconds > 0)
      return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  }
  return k_test_budget;
}

}  // namespace

std::chrono::milliseconds Deadline::left() const {
  const auto now = Clock::now();
  if (now >= at) return std::chrono::milliseconds(0);
  if (at == Clock::time_point::max()) return std::chrono::milliseconds::max();
  return std::chrono::ceil<std::chrono::milliseconds>(at - now);
}

Deadline Deadline::within(std::chrono::milliseconds limit) const {
  const auto now = Clock::now();
  const auto room = at == Clock::time_point::max() ? Clock::duration::max() : at - now;
  if (room <= limit) return *this;
  return {now + limit, "within " + seconds_text(limit)};
}

Deadline test_deadline() {
  (void)k_listening;
  if (::testing::UnitTest::GetInstance()->current_test_suite() == nullptr) return {};
  const auto from = Clock::time_point(Clock::duration(last_test_end.load()));
  const auto whole = budget();
  return {from + whole, "by the test's deadline (" + seconds_text(whole) +
                            " for all its waits, below its CTest limit)"};
}

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  std::string text = std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 + 1000).substr(1);
  while (text.back() == '0') text.pop_back();
  return text + " s";
}

}  // namespace vantori::test
