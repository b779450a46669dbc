/*
 * Turns a program path, its arguments and SpawnOptions into one posix_spawn or posix_spawnp call.
 * The argv points into program_text and the caller's strings, which stay alive through the call.
 * File actions and attributes are held in SpawnSetting wrappers, so they are destroyed on every
 * return.
 */
#include "platform/process/spawn_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace vantori {

namespace {

// A posix_spawn setting object, released on every path.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnSetting {
 public:
  // Pairs each init with its destroy, so a setting made here is always released when the wrapper
  // leaves scope.
  SpawnSetting() { Init(&value_); }
  SpawnSetting(const SpawnSetting&) = delete;
  SpawnSetting& operator=(const SpawnSetting&) = delete;
  ~SpawnSetting() { Destroy(&value_); }
  T* get() { return &value_; }

 private:
  T value_{};
};

using FileActions = SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnSetting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

}  // namespace

std::expected<pid_t, int> spawn_process(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const SpawnOptions& options) {
  const std::string program_text = program.string();
  std::vector<char*> argv;
  // Room for the program path and the closing null besides the arguments: two arguments take four
  // slots.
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
  // Kept in a named string so the pointer given to addchdir_np stays valid until the spawn call.
  const std::string folder_text = options.working_folder ? options.working_folder->string() : "";
  if (options.working_folder)
    posix_spawn_file_actions_addchdir_np(actions.get(), folder_text.c_str());

  SpawnAttributes attributes;
  if (options.own_group) {
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    // Process group 0 with POSIX_SPAWN_SETPGROUP makes the child's own id its group id.
    posix_spawnattr_setpgroup(attributes.get(), 0);
  }

  pid_t pid = 0;
  // Both functions share one signature, so one call serves either; only posix_spawnp looks up a
  // name without a slash in PATH.
  const auto spawn = options.search_path ? ::posix_spawnp : ::posix_spawn;
  const int spawned =
      spawn(&pid, program_text.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  // The spawn functions return an error number rather than setting errno; it is passed on as is.
  if (spawned != 0) return std::unexpected(spawned);
  return pid;
}

}  // namespace vantori
