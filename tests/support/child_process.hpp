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

}  // namespace vantori::test
