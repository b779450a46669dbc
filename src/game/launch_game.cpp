/*
 * Starts the installed game: it picks the memory, derives the placeholder values, builds the Java
 * argument list and hands it to start_game_process. Any error from building the arguments is
 * passed straight back as the player's text.
 */
#include "game/launch_game.hpp"

#include <system_error>

#include "game/game_process.hpp"
#include "game/launch_options.hpp"
#include "game/launch_vars.hpp"
#include "platform/process/desktop.hpp"
#include "text/utf8.hpp"

namespace vantori {

std::expected<void, std::string> launch_game(const InstallResult& install, const Account& account,
                                             const std::optional<Event>& event,
                                             std::uint32_t ram_mb,
                                             const std::filesystem::path& install_folder,
                                             const std::filesystem::path& game_folder,
                                             const StatusCallback& status) {
  status("Abriendo Minecraft...", 1.0F);
  const std::uint32_t memory = launch_memory_mb(event, ram_mb);

  const LaunchVars vars = make_launch_vars(install, account, install_folder, game_folder);
  // The game may write native libraries here; it stays empty otherwise.
  std::error_code ignored;
  // A failure to create the folder is ignored, and the launch goes on either way.
  std::filesystem::create_directories(vars.natives_directory, ignored);

  LaunchCommand command;
  command.memory = memory_options(memory);
  // The event's server, when it names one, becomes a join request through server_arguments.
  if (event && event->server) command.server = *event->server;
  // Without a program path, the launcher property is passed with an empty value.
  if (const auto self = program_path()) command.launcher_path = to_valid_utf8(self->string());

  auto arguments = java_arguments(install, vars, command);
  if (!arguments) return std::unexpected(arguments.error());
  return start_game_process(install.java, *arguments, game_folder,
                            install_folder / "last-launch.log");
}

}  // namespace vantori
