// Running a program as a child process and collecting what it printed. Any thread.
//
// Every wait here has a deadline: a child that outlives it is killed and the current test
// fails with a message naming the program, so a stuck child costs one test, never the run.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantori::test {

// Generous: it only bounds a child that is already stuck, on a loaded two-core machine.
inline constexpr std::chrono::seconds k_child_limit{120};

struct ChildResult {
  int exit_status = -1;  // -1 when it did not exit normally (signal), could not start or was
                         // killed at the deadline
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path) with this process's environment changed by
// `env`: a value sets the variable, none removes it. Waits for the child to end and its output
// to close, for at most `limit`.
[[nodiscard]] ChildResult run_child(const std::vector<std::string>& argv,
                                    const std::map<std::string, std::optional<std::string>>& env,
                                    std::chrono::milliseconds limit = k_child_limit);

// A child started without waiting, its output left on this process's; killed when the value
// goes while it still runs.
class RunningChild {
 public:
  RunningChild(const std::vector<std::string>& argv,
               const std::map<std::string, std::optional<std::string>>& env);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] int pid() const { return pid_; }
  // Waits for the end: the exit status, or -1 after a signal. A child still running after
  // `limit` is killed, and the test fails saying so.
  int wait(std::chrono::milliseconds limit = k_child_limit);

 private:
  int pid_ = -1;
  std::string program_;
};

}  // namespace vantori::test
