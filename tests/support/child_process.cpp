#include "support/child_process.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace vantori::test {

namespace {

// The argument and environment arrays posix_spawn wants, with the strings they point into.
struct ChildArgs {
  std::vector<std::string> env_text;
  std::vector<std::string> args;
  std::vector<char*> envp;
  std::vector<char*> argp;
};

ChildArgs child_args(const std::vector<std::string>& argv,
                     const std::map<std::string, std::optional<std::string>>& env) {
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

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reaps `pid` by `until`; past it kills the child, reaps it and fails the current test.
// The exit status, or -1 after a signal or the deadline.
int reap(pid_t pid, Clock::time_point until, const std::string& program,
         std::chrono::milliseconds limit) {
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (got < 0) return -1;
    if (Clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  (void)waitpid(pid, &status, 0);
  ADD_FAILURE() << program << " was still running after " << limit.count() << " ms and was killed";
  return -1;
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& env,
                      std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  ChildResult result;
  ChildArgs child = child_args(argv, env);
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0) return result;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, child.argp[0], &actions, nullptr, child.argp.data(), child.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned == 0) {
    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open = 2;
    while (open > 0) {
      // Bounded too: a grandchild that keeps the pipes open would hold the read past the
      // child's own end.
      const int ready = poll(fds.data(), fds.size(), remaining_ms(until));
      if (ready < 0) break;
      if (ready == 0) {
        kill(pid, SIGKILL);
        (void)waitpid(pid, nullptr, 0);
        ADD_FAILURE() << argv.front() << "'s output was still open after " << limit.count()
                      << " ms; the child was killed";
        pid = -1;
        break;
      }
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          fds[i].fd = -1;
          --open;
        } else {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    if (pid > 0) result.exit_status = reap(pid, until, argv.front(), limit);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return result;
}

RunningChild::RunningChild(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& env) {
  ChildArgs child = child_args(argv, env);
  program_ = argv.front();
  pid_t pid = 0;
  if (posix_spawn(&pid, child.argp[0], nullptr, nullptr, child.argp.data(), child.envp.data()) == 0)
    pid_ = pid;
}

RunningChild::~RunningChild() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    (void)waitpid(pid_, &status, 0);
  }
}

int RunningChild::wait(std::chrono::milliseconds limit) {
  const pid_t pid = std::exchange(pid_, -1);
  if (pid <= 0) return -1;
  return reap(pid, Clock::now() + limit, program_, limit);
}

}  // namespace vantori::test
