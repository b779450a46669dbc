// Waiting in tests for what another thread or process makes true, by polling. Any thread.
#pragma once

#include <chrono>
#include <thread>

#include "support/test_deadline.hpp"

namespace vantori::test {

// Calls `done` until it holds, every `pause`, until `deadline`; whether it held.
template <class Done>
[[nodiscard]] bool eventually_by(Done&& done, const Deadline& deadline,
                                 std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
  while (!done()) {
    if (deadline.passed()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(pause, deadline.left()));
  }
  return true;
}

// Calls `done` until it holds, every `pause`, for at most about `limit` and never past the
// test's deadline; whether it held. The default limit is generous: it only bounds a test that
// has already failed.
template <class Done>
[[nodiscard]] bool eventually(Done&& done,
                              std::chrono::milliseconds limit = std::chrono::seconds(20),
                              std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
  return eventually_by(done, wait_deadline(limit), pause);
}

}  // namespace vantori::test
