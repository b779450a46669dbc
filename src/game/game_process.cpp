#include "game/game_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "game/unique_fd.hpp"

extern char** environ;

namespace vantori {
namespace {

std::string system_text(int error) {
  return std::system_category().message(error);
}

int open_cloexec(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int dup_cloexec(int fd) {
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

std::expected<void, std::string> start_game_process(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    const std::filesystem::path& working_folder,
                                                    const std::filesystem::path& log) {
  // One open file for both streams: standard output gets a duplicate, standard error the file.
  // The launcher's copies close on return, once the child holds its own.
  const UniqueFd log_fd(open_cloexec(log.c_str()));
  if (log_fd.get() < 0) return std::unexpected(system_text(errno));
  const UniqueFd out_fd(dup_cloexec(log_fd.get()));
  if (out_fd.get() < 0) return std::unexpected(system_text(errno));

  const std::string program_text = program.string();
  const std::string folder_text = working_folder.string();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program_text.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log_fd.get(), STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, folder_text.c_str());
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return std::unexpected(fmt::format("No se pudo iniciar Java: {}", system_text(spawned)));
  }
  // Nobody waits for the game; this thread only collects its exit so that no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace vantori
