// Linux stand-ins for the macOS desktop services: zenity for the folder dialog, xdg-open for
// `open`, /proc/self/exe for the program's path.
#include "platform/process/desktop.hpp"

#include <sys/wait.h>

#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/process/bounded_run.hpp"
#include "platform/process/spawn_process.hpp"

namespace vantori {

std::expected<std::optional<std::filesystem::path>, std::string> run_folder_dialog(
    const std::string& title, const std::string& start) {
  std::vector<std::string> args = {"--file-selection", "--directory", "--title=" + title};
  // zenity opens inside a folder given with a trailing slash.
  if (!start.empty()) args.push_back("--filename=" + start + (start.ends_with('/') ? "" : "/"));
  BoundedRunOptions options;
  options.search_path = true;
  options.capture_error = false;  // its warnings go where the launcher's go
  // No time limit: the player may take as long as they like to choose.
  const auto run = run_bounded("zenity", args, options);
  if (!run) return std::nullopt;  // no zenity: as if cancelled
  if (run->end == RunEnd::over_output)
    return std::unexpected(fmt::format("El selector de carpetas falló: escribió más de {} KiB.",
                                       k_captured_bytes / 1024));
  if (!WIFEXITED(run->status) || WEXITSTATUS(run->status) != 0) return std::nullopt;
  std::string out = run->output;
  if (out.ends_with('\n')) out.pop_back();
  if (out.empty()) return std::nullopt;
  // No path holds a NUL byte; the system would read the answer cut short at it.
  if (out.find('\0') != std::string::npos)
    return std::unexpected(
        std::string("El selector de carpetas falló: su respuesta no es una ruta."));
  return std::filesystem::path(out);
}

void open_with_desktop(const std::string& target) {
  SpawnOptions options;
  options.search_path = true;
  const auto pid = spawn_process("xdg-open", {target}, options);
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
