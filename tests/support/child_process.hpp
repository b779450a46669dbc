// Running a program as a child process and collecting what it printed. Any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantori::test {

struct ChildResult {
  int exit_status = -1;  // -1 when it did not exit normally (signal) or could not start
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path) with this process's environment changed by
// `env`: a value sets the variable, none removes it. Waits for the child to end.
[[nodiscard]] ChildResult run_child(const std::vector<std::string>& argv,
                                    const std::map<std::string, std::optional<std::string>>& env);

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
  // Waits for the end: the exit status, or -1 after a signal.
  int wait();

 private:
  int pid_ = -1;
};

}  // namespace vantori::test
