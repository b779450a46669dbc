// Running a program to its end and collecting what it prints, within a bound of bytes and,
// when given, of time. Any thread (blocks until the child has ended and been reaped).
//
// The run ends with the child, not with its streams: a process it left behind that still holds
// them (even one out of its group's reach) delays the answer by at most k_reading_after_end,
// and is left running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantori {

// Bytes kept at most of each captured stream: far more than a version line or a path.
inline constexpr std::size_t k_captured_bytes = 64 * 1024;  // = 64 KiB

// What its streams still hold is read for this long once the child has ended.
inline constexpr std::chrono::milliseconds k_reading_after_end{300};  // = 0.3 s

// What becomes of a captured stream's bytes past the limit.
enum class PastLimit {
  ends_the_run,  // the child is ended with its group: RunEnd::over_output
  is_dropped,    // read and dropped; the child runs on
};

struct BoundedRunOptions {
  bool search_path = false;              // a program name without a slash is looked up in PATH
  bool capture_error = true;             // false: standard error stays the launcher's
  std::size_t limit = k_captured_bytes;  // bytes per captured stream
  PastLimit past_limit = PastLimit::ends_the_run;
  std::optional<std::chrono::milliseconds> time_limit;  // none: however long it takes
};

enum class RunEnd {
  exited,       // it ended by itself
  over_output,  // it printed more than the limit on one stream and was ended (ends_the_run)
  over_time,    // it had not ended at the time limit and was ended
};

struct BoundedRun {
  RunEnd end = RunEnd::exited;
  int status = 0;      // as waitpid gives it; a kill's status after over_output and over_time
  std::string output;  // at most the limit
  std::string error;   // at most the limit; empty when not captured
};

// Runs `program` with `arguments` after its own name, standard input empty, in a process group
// of its own; a child past a bound is ended with its whole group. The error number when it
// cannot be started or reading or waiting fails (the group is ended then too).
[[nodiscard]] std::expected<BoundedRun, int> run_bounded(const std::filesystem::path& program,
                                                         const std::vector<std::string>& arguments,
                                                         const BoundedRunOptions& options);

}  // namespace vantori
