#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <expected>
#include <thread>
#include <utility>

#include "support/child_groups.hpp"
#include "support/stalled_process.hpp"

extern char** environ;

namespace vantori::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The argument and environment arrays posix_spawn wants, with the strings they point into.
struct ChildArgs {
  std::vector<std::string> env_text;
  std::vector<std::string> args;
  std::vector<char*> envp;
  std::vector<char*> argp;
};

ChildArgs child_args(const std::vector<std::string>& argv, const ChildEnv& env) {
  ChildArgs c;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string line = *entry;
    const std::string key = line.substr(0, line.find('='));
    if (!env.contains(key)) c.env_text.push_back(line);
  }
  for (const auto& [key, value] : env) {
    if (value) c.env_text.push_back(key + "=" + *value);
  }
  for (auto& line : c.env_text) c.envp.push_back(line.data());
  c.envp.push_back(nullptr);
  c.args = argv;
  for (auto& arg : c.args) c.argp.push_back(arg.data());
  c.argp.push_back(nullptr);
  return c;
}

// A child reads nothing: in a group of its own it is a background job of any terminal the test
// runs at, and a read from that terminal (ffmpeg looks for a key press) would stop it.
void read_nothing(posix_spawn_file_actions_t* actions) {
  posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
}

// Starts `argv` as the leader of a new process group (its id is the child's pid), its output
// going where `actions` sends it; the group is live (killed should the program be ended by a
// signal) until end_group. The pid, or the reason it could not start.
std::expected<pid_t, std::string> spawn_in_group(const std::vector<std::string>& argv,
                                                 const ChildEnv& env,
                                                 const posix_spawn_file_actions_t* actions) {
  ChildArgs child = child_args(argv, env);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, child.argp[0], actions, &attr, child.argp.data(), child.envp.data());
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return std::unexpected(std::string(std::strerror(spawned)));
  note_live_group(pid);
  return pid;
}

// The child's exit status (-1 after a signal) once it has ended, left unreaped so that its
// group cannot vanish before it is ended too; none while it runs.
std::optional<int> ended(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return -1;
  if (info.si_pid != pid) return std::nullopt;
  return info.si_code == CLD_EXITED ? info.si_status : -1;
}

// Kills whatever is left of the child's group, the child too, and reaps the child.
void end_group(pid_t pid) {
  (void)kill(-pid, SIGKILL);
  (void)kill(pid, SIGKILL);  // the leader, should it have moved to a group of its own
  forget_group(pid);         // before the reap, after which the number may name another group
  (void)waitpid(pid, nullptr, 0);
}

// Waits until the child has ended or `deadline` passes, then ends its group: the exit status,
// or none when the deadline came first. A child still running then is described by `stalled`
// (what it and `also` tell) before it is killed.
std::optional<int> reap(pid_t pid, const Deadline& deadline, std::string* stalled = nullptr,
                        const StallNote& also = {}) {
  std::optional<int> status;
  while (!(status = ended(pid)) && !deadline.passed())
    std::this_thread::sleep_for(std::min(milliseconds(5), deadline.left()));
  // The report runs children of its own, bounded by their own limits rather than the test's
  // deadline, which may be what has passed; one of them stuck in turn is not described again.
  thread_local bool reporting = false;
  if (!status && stalled != nullptr && !reporting) {
    reporting = true;
    *stalled = stalled_process_report(pid);
    if (also) *stalled += also();
    reporting = false;
  }
  end_group(pid);
  return status;
}

std::string tail(const std::string& text) {
  constexpr std::size_t k_shown = 2000;
  if (text.empty()) return " (it printed nothing)";
  const std::size_t from = text.size() > k_shown ? text.size() - k_shown : 0;
  return "; it printed" + std::string(from > 0 ? " (last part)" : "") + ":\n" + text.substr(from);
}

int close_fd(int fd) {
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

std::string command_text(const std::vector<std::string>& argv, const ChildEnv& env) {
  const auto quoted = [](const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
             std::strchr("_./:=,+-@%", c) != nullptr;
    });
    if (plain) return word;
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
  };
  std::string text;
  if (!env.empty()) {
    text = "env";
    for (const auto& [key, value] : env)
      text += value ? " " + quoted(key + "=" + *value) : " -u " + quoted(key);
  }
  for (const std::string& arg : argv) text += (text.empty() ? "" : " ") + quoted(arg);
  return text;
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildEnv& env, milliseconds limit,
                      GroupAtExit group) {
  return run_child(argv, env, wait_deadline(limit), group);
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildEnv& env,
                      const Deadline& deadline, GroupAtExit group, const StallNote& also) {
  const std::string command = command_text(argv, env);
  ChildResult result;
  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  if (pipe2(out_pipe.data(), O_CLOEXEC) != 0 || pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot start " << command << ": no pipe: " << std::strerror(errno);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close_fd(fd);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  read_nothing(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  const auto spawned = spawn_in_group(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (!spawned) {
    ADD_FAILURE() << "cannot start " << command << ": " << spawned.error();
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    return result;
  }
  const pid_t pid = *spawned;
  std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open = 2;
  std::optional<int> status;
  auto until = deadline.at;
  while (open > 0 && Clock::now() < until) {
    // Its end is looked for between reads: what it started may hold the output open after it.
    if (!status && (status = ended(pid)) && group == GroupAtExit::end) {
      end_group(pid);
      until = std::min(until, Clock::now() + k_output_close_limit);
    }
    const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
    if (poll(fds.data(), fds.size(),
             static_cast<int>(std::clamp(left, milliseconds(0), milliseconds(20)).count())) < 0 &&
        errno != EINTR)
      break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close_fd(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (const pollfd& p : fds) close_fd(p.fd);
  if (status && group == GroupAtExit::await_output) {
    end_group(pid);  // the group's leader is reaped: its number may still name the group
    if (open > 0)
      ADD_FAILURE() << command << " ended, but what it started still held its output "
                    << deadline.text << "; its process group was killed"
                    << tail(result.out + result.err);
  } else if (status) {
    if (open > 0)
      ADD_FAILURE() << command << " ended, but its output was still open "
                    << seconds_text(k_output_close_limit)
                    << " later, held by a process outside its group"
                    << tail(result.out + result.err);
  } else {
    status = reap(pid, deadline, &result.stalled, also);
    if (!status)
      ADD_FAILURE() << command << " did not end " << deadline.text
                    << "; its process group was killed" << tail(result.out + result.err) << "\n"
                    << result.stalled;
  }
  result.exit_status = status.value_or(-1);
  return result;
}

RunningChild::RunningChild(const std::vector<std::string>& argv, const ChildEnv& env)
    : command_(command_text(argv, env)) {
  output_fd_ = memfd_create("child output", MFD_CLOEXEC);
  if (output_fd_ < 0) {
    ADD_FAILURE() << "cannot start " << command_ << ": no output file: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  read_nothing(&actions);
  posix_spawn_file_actions_adddup2(&actions, output_fd_, 1);
  posix_spawn_file_actions_adddup2(&actions, output_fd_, 2);
  const auto spawned = spawn_in_group(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned)
    pid_ = *spawned;
  else
    ADD_FAILURE() << "cannot start " << command_ << ": " << spawned.error();
}

RunningChild::~RunningChild() {
  if (pid_ > 0) end_group(pid_);
  close_fd(output_fd_);
}

bool RunningChild::ended_within(milliseconds limit) {
  if (pid_ <= 0 || ended_status_) return true;
  const Deadline deadline = wait_deadline(limit);
  while (!(ended_status_ = ended(pid_)) && !deadline.passed())
    std::this_thread::sleep_for(std::min(milliseconds(5), deadline.left()));
  return ended_status_.has_value();
}

int RunningChild::wait(milliseconds limit) {
  const pid_t pid = std::exchange(pid_, -1);
  if (pid <= 0) return -1;
  if (ended_status_) {
    end_group(pid);  // the child is reaped already; what it left goes with its group
    return *ended_status_;
  }
  const Deadline deadline = wait_deadline(limit);
  std::string stalled;
  const auto status = reap(pid, deadline, &stalled);
  if (!status)
    ADD_FAILURE() << command_ << " did not end " << deadline.text
                  << "; its process group was killed" << tail(output()) << "\n"
                  << stalled;
  return status.value_or(-1);
}

std::string RunningChild::output() const {
  std::string text;
  if (output_fd_ < 0) return text;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t n; (n = pread(output_fd_, buffer, sizeof buffer, at)) > 0; at += n)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace vantori::test
