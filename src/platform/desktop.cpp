// Linux stand-ins for the macOS desktop services: zenity for the folder dialog, xdg-open for
// `open`, /proc/self/exe for the program's path.
#include "platform/desktop.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <thread>
#include <vector>

extern char** environ;

namespace vantori {

namespace {

// Starts `argv[0]` (searched in PATH) without a shell; stdout goes to `stdout_fd` when given.
std::optional<pid_t> spawn(const std::vector<std::string>& args, int stdout_fd = -1) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  return pid;
}

}  // namespace

std::optional<std::filesystem::path> run_folder_dialog(const std::string& title,
                                                       const std::string& start) {
  std::vector<std::string> args = {"zenity", "--file-selection", "--directory", "--title=" + title};
  // zenity opens inside a folder given with a trailing slash.
  if (!start.empty()) args.push_back("--filename=" + start + (start.ends_with('/') ? "" : "/"));
  std::array<int, 2> pipe_fds{};
  // Close-on-exec: a child that another thread starts meanwhile must not hold the dialog's pipe
  // open. The dialog's own copy on its standard output survives the exec.
  if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return std::nullopt;
  const auto pid = spawn(args, pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string out;
  if (pid) {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buffer.data(), buffer.size());
      if (n > 0) {
        out.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  }
  ::close(pipe_fds[0]);
  if (!pid) return std::nullopt;  // no zenity: as if cancelled
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  if (out.ends_with('\n')) out.pop_back();
  if (out.empty()) return std::nullopt;
  return std::filesystem::path(out);
}

void open_with_desktop(const std::string& target) {
  const auto pid = spawn({"xdg-open", target});
  if (!pid) return;
  // Not waited for by the caller; a detached reaper keeps it from lingering as a zombie.
  std::thread([p = *pid] {
    int status = 0;
    while (::waitpid(p, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::optional<std::filesystem::path> program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

}  // namespace vantori
