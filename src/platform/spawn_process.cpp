/*
 * Turns a program path, its arguments and SpawnOptions into one posix_spawn call. The argv points
 * into the given strings. File actions set up the standard streams and the working folder, and
 * default attributes are used. Returns the child's id or posix_spawn's error number.
 */
#include "platform/spawn_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace vantori {

namespace {

// posix_spawn_file_actions_t released on every path.
class FileActions {
 public:
  // Pairs init with destroy, so every return from spawn_process releases the actions.
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

}  // namespace

std::expected<pid_t, int> spawn_process(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const SpawnOptions& options) {
  const std::string program_text = program.string();
  std::vector<char*> argv;
  // Room for the program path and the closing null besides the arguments.
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program_text.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  FileActions actions;
  if (options.empty_input)
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.output >= 0)
    posix_spawn_file_actions_adddup2(actions.get(), options.output, STDOUT_FILENO);
  if (options.error >= 0)
    posix_spawn_file_actions_adddup2(actions.get(), options.error, STDERR_FILENO);
  // Kept in a named string so the pointer handed to addchdir_np stays valid until posix_spawn
  // runs.
  const std::string folder_text = options.working_folder ? options.working_folder->string() : "";
  if (options.working_folder)
    posix_spawn_file_actions_addchdir_np(actions.get(), folder_text.c_str());

  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, program_text.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (spawned != 0) return std::unexpected(spawned);
  return pid;
}

}  // namespace vantori
