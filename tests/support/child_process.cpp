#include "support/child_process.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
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

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& env) {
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
      if (poll(fds.data(), fds.size(), -1) < 0) break;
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
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      result.exit_status = WEXITSTATUS(status);
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return result;
}

RunningChild::RunningChild(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& env) {
  ChildArgs child = child_args(argv, env);
  pid_t pid = 0;
  if (posix_spawn(&pid, child.argp[0], nullptr, nullptr, child.argp.data(), child.envp.data()) == 0)
    pid_ = pid;
}

RunningChild::~RunningChild() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    (void)wait();
  }
}

int RunningChild::wait() {
  int status = 0;
  const pid_t pid = std::exchange(pid_, -1);
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace vantori::test
