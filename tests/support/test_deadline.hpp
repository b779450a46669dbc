// One deadline for all the waits of a test, below the limit CTest gives it. Every helper that
// waits ends its wait at the earlier of its own limit and this deadline, so however many steps
// hang, the test ends in its own time and each failure names the step that was waiting. Any
// thread.
#pragma once

#include <chrono>
#include <string>

namespace vantori::test {

// How long a test's waits may take in all, counted from the program's start: the display tests'
// CTest limit of 360 s holds up to 60 s for the display wrapper to bring Xvfb up and 60 s for
// openbox before the program starts, then these 200 s, then 40 s to end the test's processes
// and report (the wrapper's own stop takes at most 8 s of them). VANTORI_TEST_BUDGET_S, when
// set, gives another number of seconds.
inline constexpr std::chrono::seconds k_test_budget{200};

// The end of a wait, and what sets it: the wait's own limit or the test's deadline.
struct Deadline {
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::max();
  // Completes a failure message: "within 20 s" or "by the test's deadline (200 s ...)".
  std::string text = "without a deadline";

  [[nodiscard]] bool passed() const { return std::chrono::steady_clock::now() >= at; }
  // What is left, zero once it has passed.
  [[nodiscard]] std::chrono::milliseconds left() const;
  // The earlier of this deadline and `limit` from now.
  [[nodiscard]] Deadline within(std::chrono::milliseconds limit) const;
};

// The current test's deadline: the budget counted from the end of the test before it in this
// process, or from the program's start (a suite's set-up, run before its first test, counts to
// that test, as CTest counts it). Outside a test (a benchmark program) there is none.
[[nodiscard]] Deadline test_deadline();

// A wait of at most `limit` that also ends at the test's deadline.
[[nodiscard]] inline Deadline wait_deadline(std::chrono::milliseconds limit) {
  return test_deadline().within(limit);
}

// "1.5 s", "20 s": a duration for messages.
[[nodiscard]] std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace vantori::test
