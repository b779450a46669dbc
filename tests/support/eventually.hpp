// Waiting in tests for what another thread or process makes true, by polling. Any thread.
#pragma once

#include <chrono>
#include <thread>

namespace vantori::test {

// Calls `done` until it holds, every `pause`, for at most about `limit`; whether it held. The
// default limit is generous: it only bounds a test that has already failed.
template <class Done>
[[nodiscard]] bool eventually(Done&& done,
                              std::chrono::milliseconds limit = std::chrono::seconds(20),
                              std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace vantori::test
