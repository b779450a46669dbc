// Running a program as a child process and collecting what it printed. Any thread.
//
// Every child starts in a process group of its own, and the whole group is ended when the
// child ends, at its deadline and when the value that owns it goes: whatever it started cannot
// outlive the test or hold its output open. Every wait ends at its limit or the test's
// deadline, whichever comes first; the child's group is killed then and the current test fails
// naming the command, its arguments and what ran out.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_deadline.hpp"

namespace vantori::test {

// Generous: it only bounds a child that is already stuck, on a loaded two-core machine.
inline constexpr std::chrono::seconds k_child_limit{120};

// How long the output of a child that has ended (its group killed) may stay open: only a
// process that left the group can hold it, and the read stops then.
inline constexpr std::chrono::seconds k_output_close_limit{1};

using ChildEnv = std::map<std::string, std::optional<std::string>>;

struct ChildResult {
  int exit_status = -1;  // -1 when it did not exit normally (signal), could not start or was
                         // killed at the deadline
  std::string out;
  std::string err;
  // When it ran past its deadline: what it was doing before it was killed.
  std::string stalled;
};

// More to tell about a child that ran past its deadline, asked before it is killed (the state
// of the server it was waiting on, say).
using StallNote = std::function<std::string()>;

// What happens to the rest of a child's group when the child itself ends: ended at once (what
// it left behind has nothing more to do), or waited for until the output closes, for a program
// that hands its work on to a process it starts (a restart), within the same limit.
enum class GroupAtExit { end, await_output };

// Runs `argv` (argv[0] is the program's path) with this process's environment changed by
// `env`: a value sets the variable, none removes it. Waits for the child to end and its output
// to close, for at most `limit`.
[[nodiscard]] ChildResult run_child(const std::vector<std::string>& argv, const ChildEnv& env,
                                    std::chrono::milliseconds limit = k_child_limit,
                                    GroupAtExit group = GroupAtExit::end);
// The same, ending at `deadline`: a step of a longer wait that has its own.
[[nodiscard]] ChildResult run_child(const std::vector<std::string>& argv, const ChildEnv& env,
                                    const Deadline& deadline, GroupAtExit group = GroupAtExit::end,
                                    const StallNote& also = {});

// The command as a shell would take it, for messages: "env -u DISPLAY HOME=/tmp/a prog 'x y'".
[[nodiscard]] std::string command_text(const std::vector<std::string>& argv,
                                       const ChildEnv& env = {});

// A child started without waiting. Its standard output and error go to a file of its own (read
// with output()), never to this process's; its group is killed when the value goes.
class RunningChild {
 public:
  RunningChild(const std::vector<std::string>& argv, const ChildEnv& env);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] int pid() const { return pid_; }
  // Waits for the end: the exit status, or -1 after a signal. A child still running after
  // `limit` or at the test's deadline is killed with its group, and the test fails saying so.
  int wait(std::chrono::milliseconds limit = k_child_limit);
  // Whether it has ended within `limit` (or the test's deadline); nothing is killed and nothing
  // fails when it has not. wait() then gives its status.
  [[nodiscard]] bool ended_within(std::chrono::milliseconds limit);
  // What it has printed so far, standard output and error as they came.
  [[nodiscard]] std::string output() const;

 private:
  int pid_ = -1;
  std::optional<int> ended_status_;  // set once ended_within saw it end (and reaped it)
  int output_fd_ = -1;
  std::string command_;
};

}  // namespace vantori::test
