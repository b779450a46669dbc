// Running a step whose failures are the subject of a test: they are caught and handed back as
// texts (without the "Failed" heading of ADD_FAILURE) instead of failing the test. Any thread may
// fail inside the step.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace vantori::test {

// What a helper's stated time may be overrun by on a loaded two-core machine.
inline constexpr std::chrono::seconds k_timing_slack{2};

template <class Step>
[[nodiscard]] std::vector<std::string> failures_of(Step&& step) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    step();
  }
  std::vector<std::string> texts;
  for (int i = 0; i < results.size(); ++i) {
    std::string text = results.GetTestPartResult(i).message();
    if (text.starts_with("Failed\n")) text.erase(0, 7);  // ADD_FAILURE's heading
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace vantori::test
