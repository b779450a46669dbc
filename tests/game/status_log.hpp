// A StatusCallback that records every call, safe from the downloader's threads.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "state/shared_state.hpp"

namespace vantori::test {

class StatusLog {
 public:
  // The callback captures this, so the log must outlive every copy of it handed to the downloader.
  [[nodiscard]] StatusCallback callback() {
    return [this](const std::string& text, float fraction) {
      std::lock_guard lock(mutex_);
      calls_.emplace_back(text, fraction);
    };
  }
  // Returns a copy made under the lock, so callers can read it while other threads keep appending.
  [[nodiscard]] std::vector<std::pair<std::string, float>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Builds from the copy returned by calls(), so the lock is held only while copying.
  [[nodiscard]] std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& call : calls()) out.push_back(call.first);
    return out;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, float>> calls_;
};

}  // namespace vantori::test
