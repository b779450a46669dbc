// Starting a program as a child process without a shell. Any thread.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantori {

// What the child gets besides the launcher's environment. A descriptor of -1 leaves that
// stream as the launcher's own; the given descriptors are duplicated, so they may close on exec.
struct SpawnOptions {
  bool empty_input = false;  // standard input from /dev/null instead of the launcher's
  int output = -1;           // standard output
  int error = -1;            // standard error
  std::optional<std::filesystem::path> working_folder;  // none = the launcher's
  bool search_path = false;  // a program name without a slash is looked up in PATH
  // The child leads a process group of its own, so that it can be ended with all it started.
  bool own_group = false;
};

// Starts `program` with `arguments` after the program's own name. Gives the child's id, which
// the caller must wait for, or the error number of the failed start (a working folder that
// does not exist included).
[[nodiscard]] std::expected<pid_t, int> spawn_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& arguments,
                                                      const SpawnOptions& options);

}  // namespace vantori
