/*
 * Assembles the game's Java command line in this order: the memory pair, fixed garbage-collector
 * options and a launcher property, then the version's and the profile's JVM lists, the main class,
 * their game lists, and last the server to join. Each list comes from a document's "arguments"
 * object and is expanded by expand_arguments, so a missing list adds nothing.
 */
#include "game/launch_options.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "net/json_members.hpp"

namespace vantori {
namespace {

using nlohmann::json;

const json& argument_list(const json& document, std::string_view which) {
  return member(member(document, "arguments"), which);
}

void append(std::vector<std::string>& to, std::vector<std::string> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Decimal digits with an optional leading "+", 0 to 65535.
bool is_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // The check runs inside the loop and stops at the first digit past 65535, so a long run of
    // digits cannot overflow `value`; "+80" passes and keeps its sign in the port text.
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

std::uint32_t launch_memory_mb(const std::optional<Event>& event, std::uint32_t ram_mb) {
  if (event && event->ram_mb) return *event->ram_mb;
  return ram_mb;
}

std::vector<std::string> memory_options(std::uint32_t memory_mb) {
  // 4096 gives -Xmx4096M and -Xms2048M, while 3000 gives -Xms1500M; the initial heap never goes
  // above 2048 MB.
  return {fmt::format("-Xmx{}M", memory_mb),
          fmt::format("-Xms{}M", std::min<std::uint32_t>(memory_mb / 2, 2048))};
}

std::vector<std::string> server_arguments(const json& version_game_arguments,
                                          const std::string& address) {
  // The search runs over the whole serialised list, so the word anywhere in it, as a key or a
  // value, selects quick play.
  if (version_game_arguments.dump().find("quickPlayMultiplayer") != std::string::npos) {
    return {"--quickPlayMultiplayer", address};
  }
  std::string host = address;
  std::string port = "25565";
  // Only the last colon counts: "mc:25570" gives host "mc" and port 25570, while "[::1]" or
  // "a:70000" fails is_port and goes whole as the host with 25565.
  if (const auto colon = address.rfind(':'); colon != std::string::npos) {
    const std::string_view after = std::string_view(address).substr(colon + 1);
    if (is_port(after)) {
      host = address.substr(0, colon);
      port = after;
    }
  }
  return {"--server", host, "--port", port};
}

std::expected<std::vector<std::string>, std::string> java_arguments(const InstallResult& install,
                                                                    const LaunchVars& vars,
                                                                    const LaunchCommand& command) {
  const json& main_class = member(install.profile, "mainClass");
  if (!main_class.is_string()) return std::unexpected(std::string("Fabric sin mainClass"));

  std::vector<std::string> arguments = command.memory;
  append(arguments,
         {"-XX:+UseG1GC", "-XX:+ParallelRefProcEnabled", "-XX:MaxGCPauseMillis=50",
          "-XX:+UnlockExperimentalVMOptions", "-XX:G1NewSizePercent=30", "-XX:G1ReservePercent=20",
          "-XX:G1HeapRegionSize=16M", "-XX:+UseStringDeduplication"});
  arguments.push_back(fmt::format("-Dvantori.launcher={}", command.launcher_path));
  append(arguments, expand_arguments(argument_list(install.version, "jvm"), vars));
  append(arguments, expand_arguments(argument_list(install.profile, "jvm"), vars));
  // Everything before the main class goes to the JVM, and everything after it is passed to the
  // game.
  arguments.push_back(main_class.get<std::string>());
  const json& version_game = argument_list(install.version, "game");
  append(arguments, expand_arguments(version_game, vars));
  append(arguments, expand_arguments(argument_list(install.profile, "game"), vars));
  if (command.server) append(arguments, server_arguments(version_game, *command.server));
  return arguments;
}

}  // namespace vantori
