#include "game/game_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "platform/files/regular_file.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/process/spawn_process.hpp"
#include "text/system_error_text.hpp"

namespace vantori {
namespace {

// The log holds the game's output, which may carry the player's session: owner only.
constexpr mode_t k_log_mode = 0600;

std::expected<UniqueFd, std::string> open_log(const std::filesystem::path& path) {
  // A link planted at the log's place is refused (ELOOP), never written through: it could
  // point at any file of the player's. A pipe there is refused too, rather than waited on.
  auto log = open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, k_log_mode);
  if (!log) return std::unexpected(std::move(log.error()));
  // A log left by an older launcher keeps its mode through O_CREAT: narrow it.
  (void)::fchmod(log->fd.get(), k_log_mode);
  return std::move(log->fd);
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
  const auto log_fd = open_log(log);
  if (!log_fd) return std::unexpected(log_fd.error());
  const UniqueFd out_fd(dup_cloexec(log_fd->get()));
  if (out_fd.get() < 0) return std::unexpected(system_error_text(errno));

  SpawnOptions options;
  options.output = out_fd.get();
  options.error = log_fd->get();
  options.working_folder = working_folder;
  const auto pid = spawn_process(program, arguments, options);
  if (!pid)
    return std::unexpected(
        fmt::format("No se pudo iniciar Java: {}", system_error_text(pid.error())));
  // Nobody waits for the game; this thread only collects its exit so that no zombie stays.
  std::thread([pid = *pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace vantori
