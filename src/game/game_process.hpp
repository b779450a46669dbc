// Starting the game as a process of its own. Any worker thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vantori {

// Starts `program` with `arguments` (after the program's own name) in `working_folder`, without
// a shell, with the launcher's environment and standard input, and both output streams going to
// `log` (created or truncated, readable by its owner only, never through a symbolic link) at one
// shared position. Returns once the process runs; it is reaped in the background and outlives
// the launcher. Fails with the system's text alone when the log cannot be opened (a link there
// included), with open_regular_file's "{log}: no es un archivo normal" when a pipe, a socket or
// a device stands there, else with "No se pudo iniciar Java: {}".
[[nodiscard]] std::expected<void, std::string> start_game_process(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& working_folder, const std::filesystem::path& log);

}  // namespace vantori
