// Catching failures as texts (without the "Failed" heading of ADD_FAILURE) instead of failing
// the test: for steps whose failures are the subject of a test, and for a suite's set-up, whose
// failures would skip its tests. Any thread may fail while they are caught.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace vantori::test {

// What a helper's stated time may be overrun by on a loaded two-core machine.
inline constexpr std::chrono::seconds k_timing_slack{2};

// Catches every failure while it lives, from any thread, and hands their texts to `into` when
// it goes.
class CaughtFailures {
 public:
  explicit CaughtFailures(std::vector<std::string>& into)
      : into_(into),
        reporter_(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results_) {}
  ~CaughtFailures() {
    for (int i = 0; i < results_.size(); ++i) {
      std::string text = results_.GetTestPartResult(i).message();
      if (text.starts_with("Failed\n")) text.erase(0, 7);  // ADD_FAILURE's heading
      into_.push_back(std::move(text));
    }
  }
  CaughtFailures(const CaughtFailures&) = delete;
  CaughtFailures& operator=(const CaughtFailures&) = delete;

 private:
  std::vector<std::string>& into_;
  ::testing::TestPartResultArray results_;
  ::testing::ScopedFakeTestPartResultReporter reporter_;
};

// The failures of `step`, caught.
template <class Step>
[[nodiscard]] std::vector<std::string> failures_of(Step&& step) {
  std::vector<std::string> texts;
  {
    const CaughtFailures caught(texts);
    step();
  }
  return texts;
}

}  // namespace vantori::test
