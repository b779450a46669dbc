// Stand-in programs that misbehave (print without end, never end) and a bounded wait for the
// call that runs them. Any thread.
//
// Each process of a stand-in writes its id to one list file as it starts (record_line()); the
// list ends every recorded process and its group, so that nothing outlives the test, whether
// the code under test ended them or not.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/test_deadline.hpp"

namespace vantori::test {

class RecordedProcesses {
 public:
  explicit RecordedProcesses(std::filesystem::path list) : list_(std::move(list)) {}
  ~RecordedProcesses() { end_all(); }
  RecordedProcesses(const RecordedProcesses&) = delete;
  RecordedProcesses& operator=(const RecordedProcesses&) = delete;

  // A shell line that records the shell running it.
  [[nodiscard]] std::string record_line() const;
  // A shell command that records itself, then becomes `command` (same process).
  [[nodiscard]] std::string recorded(const std::string& command) const;
  [[nodiscard]] std::vector<pid_t> ids() const;
  // The recorded processes still running (a zombie has ended).
  [[nodiscard]] std::vector<pid_t> running() const;
  // Kills each recorded process that still runs, and its group when it leads one.
  void end_all() const;

 private:
  // Each recorded process's id and start time.
  [[nodiscard]] std::vector<std::pair<pid_t, unsigned long long>> records() const;

  std::filesystem::path list_;
};

// How long a call may still take once the processes it waits on are ended.
inline constexpr std::chrono::seconds k_unstick_limit{10};

// Calls `call` (which must own what it uses) on a thread of its own and gives its result when
// it returns within `limit` and the test's deadline. When it does not, `unstick` runs (it ends
// what the call waits on), the call is given a little longer to return, and the result is
// none: a late result is dropped.
template <class Call>
[[nodiscard]] std::optional<std::invoke_result_t<Call>> call_within(
    Call call, std::chrono::milliseconds limit, const std::function<void()>& unstick) {
  using Result = std::invoke_result_t<Call>;
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> future = promise->get_future();
  std::thread([promise, call = std::move(call)]() mutable { promise->set_value(call()); }).detach();
  if (future.wait_for(wait_deadline(limit).left()) == std::future_status::ready)
    return future.get();
  unstick();
  (void)future.wait_for(wait_deadline(k_unstick_limit).left());
  return std::nullopt;
}

// The process's peak resident size (VmHWM) in bytes, and a reset of that peak to the present
// size, so that the growth of a call can be seen whatever came before it.
[[nodiscard]] std::size_t peak_resident_bytes();
void reset_peak_resident();

}  // namespace vantori::test
