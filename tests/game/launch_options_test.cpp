/*
 * Tests the pure helpers that build the Java command: memory_options and launch_memory_mb,
 * server_arguments for the event server, and java_arguments fed by make_launch_vars. Each case
 * compares a whole argument vector, so both order and content are checked. sample_install carries
 * rule-guarded entries, some of which must be left out of the result.
 */
#include "game/launch_options.hpp"

#include <gtest/gtest.h>

#include "support/expected_launch.hpp"

namespace vantori {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

TEST(MemoryOptions, HalfTheMemoryUpTo2048) {
  // -Xmx is the memory as given; -Xms is half of it rounded down and capped at 2048. For example
  // 3001 gives 1500, 4095 gives 2047, 1 gives 0 and 16384 gives 2048.
  const std::pair<std::uint32_t, Strings> cases[] = {
      {4096, {"-Xmx4096M", "-Xms2048M"}}, {2048, {"-Xmx2048M", "-Xms1024M"}},
      {3001, {"-Xmx3001M", "-Xms1500M"}}, {16384, {"-Xmx16384M", "-Xms2048M"}},
      {4095, {"-Xmx4095M", "-Xms2047M"}}, {1, {"-Xmx1M", "-Xms0M"}},
  };
  for (const auto& [memory, expected] : cases) EXPECT_EQ(memory_options(memory), expected);
}

TEST(MemoryOptions, EventOverrideWinsOverThePlayersChoice) {
  Event with_override;
  with_override.ram_mb = 8192;
  // An event's ram_mb wins when set. A default Event and no event both leave the player's choice
  // in place.
  EXPECT_EQ(launch_memory_mb(with_override, 2048), 8192U);
  EXPECT_EQ(memory_options(launch_memory_mb(with_override, 2048)),
            (Strings{"-Xmx8192M", "-Xms2048M"}));
  EXPECT_EQ(launch_memory_mb(Event{}, 2048), 2048U);
  EXPECT_EQ(launch_memory_mb(std::nullopt, 3001), 3001U);
}

struct ServerCase {
  const char* address;
  Strings expected;
};

TEST(ServerArguments, SplitsAPortOnlyWhenItIsOne) {
  const json plain_game = json::parse(R"(["--username", "${auth_player_name}"])");
  // The address is split at its last colon only when the rest is a decimal port from 0 to 65535,
  // with an optional leading '+'. The port is kept as written, so "+25570" and "0080" stay as they
  // are. Otherwise the whole address becomes the server and the port defaults to 25565. That is
  // why ":70000", ":-1", ":+", ":" and an over-long number are not split, while "a:b:25570" splits
  // to "a:b".
  const ServerCase cases[] = {
      {"play.example.net:25570", {"--server", "play.example.net", "--port", "25570"}},
      {"play.example.net", {"--server", "play.example.net", "--port", "25565"}},
      {"play.example.net:+25570", {"--server", "play.example.net", "--port", "+25570"}},
      {"play.example.net:70000", {"--server", "play.example.net:70000", "--port", "25565"}},
      {"play.example.net:", {"--server", "play.example.net:", "--port", "25565"}},
      {"play.example.net:abc", {"--server", "play.example.net:abc", "--port", "25565"}},
      {"play.example.net:+", {"--server", "play.example.net:+", "--port", "25565"}},
      {"play.example.net:-1", {"--server", "play.example.net:-1", "--port", "25565"}},
      {"h:65535", {"--server", "h", "--port", "65535"}},
      {"h:65536", {"--server", "h:65536", "--port", "25565"}},
      {"h:0", {"--server", "h", "--port", "0"}},
      {"h:0080", {"--server", "h", "--port", "0080"}},
      {"h:99999999999999999999", {"--server", "h:99999999999999999999", "--port", "25565"}},
      {"[::1]:25570", {"--server", "[::1]", "--port", "25570"}},
      {"a:b:25570", {"--server", "a:b", "--port", "25570"}},
      {":25570", {"--server", "", "--port", "25570"}},
      {"", {"--server", "", "--port", "25565"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server_arguments(plain_game, c.address), c.expected) << c.address;
  }
}

TEST(ServerArguments, QuickPlayWhenTheVersionKnowsIt) {
  const json game = json::parse(R"(["--demo", {"rules": [{"action": "allow",
      "features": {"is_quick_play_multiplayer": true}}],
      "value": ["--quickPlayMultiplayer", "${quickPlayMultiplayer}"]}])");
  // When the version's game arguments include a rule for the is_quick_play_multiplayer feature,
  // the whole unsplit address goes to --quickPlayMultiplayer. An empty JSON falls back to
  // --server/--port.
  EXPECT_EQ(server_arguments(game, "play.example.net:25570"),
            (Strings{"--quickPlayMultiplayer", "play.example.net:25570"}));
  EXPECT_EQ(server_arguments(json(), "h:1"), (Strings{"--server", "h", "--port", "1"}));
}

// Includes a Windows-only -Xss1M and a --demo argument guarded by is_demo_user, and neither of
// them appears in the expected output.
InstallResult sample_install() {
  InstallResult install;
  install.java = "/i/runtime/java-runtime-gamma/jre.bundle/Contents/Home/bin/java";
  install.classpath = {"/i/libraries/f.jar", "/i/versions/1.20.1/1.20.1.jar"};
  install.version = json::parse(R"({
    "id": "1.20.1", "mainClass": "net.minecraft.client.main.Main",
    "assetIndex": {"id": "5"},
    "arguments": {
      "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}],
               "value": ["-XstartOnFirstThread"]},
              {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-Xss1M"},
              "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
      "game": ["--username", "${auth_player_name}", "--uuid", "${auth_uuid}",
               "--accessToken", "${auth_access_token}", "--userType", "${user_type}",
               {"rules": [{"action": "allow", "features": {"is_demo_user": true}}],
                "value": "--demo"}]
    }})");
  install.profile = json::parse(R"({
    "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
    "arguments": {"jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "], "game": []}})");
  return install;
}

TEST(JavaArguments, FullListInOrder) {
  const InstallResult install = sample_install();
  const LaunchVars vars = make_launch_vars(install, OfflineAccount{"Alex"}, "/i", "/i/game");
  LaunchCommand command{memory_options(3001), "mc.example.org:25570", "/opt/launcher"};
  auto arguments = java_arguments(install, vars, command);
  ASSERT_TRUE(arguments) << arguments.error();
  // The classpath entries are joined with ':'. The profile's JVM argument and main class come
  // after the version's JVM arguments, and the server arguments come last.
  const Strings expected =
      test::expected_java_arguments("-Xmx3001M", "-Xms1500M", "/opt/launcher",
                                    {
                                        "-XstartOnFirstThread",
                                        "-Djava.library.path=/i/natives",
                                        "-cp",
                                        "/i/libraries/f.jar:/i/versions/1.20.1/1.20.1.jar",
                                        "-DFabricMcEmu= net.minecraft.client.main.Main ",
                                        "net.fabricmc.loader.impl.launch.knot.KnotClient",
                                        "--username",
                                        "Alex",
                                        "--uuid",
                                        offline_uuid("Alex"),
                                        "--accessToken",
                                        "0",
                                        "--userType",
                                        "legacy",
                                        "--server",
                                        "mc.example.org",
                                        "--port",
                                        "25570",
                                    });
  EXPECT_EQ(*arguments, expected);
}

TEST(JavaArguments, NoServerNoLauncherPath) {
  const InstallResult install = sample_install();
  const LaunchVars vars = make_launch_vars(install, OfflineAccount{"Alex"}, "/i", "/i/game");
  auto arguments = java_arguments(install, vars, LaunchCommand{memory_options(4096), {}, ""});
  ASSERT_TRUE(arguments);
  // An empty launcher path still yields the option at position 10, ending in "=" with nothing
  // after it. Without a server the list ends with the user type.
  EXPECT_EQ((*arguments)[10], "-Dvantori.launcher=");
  EXPECT_EQ(arguments->back(), "legacy");
}

TEST(JavaArguments, FabricProfileWithoutTextMainClassFails) {
  // A missing mainClass, a non-text mainClass, a null profile and an array profile all fail with
  // the same text.
  for (const char* profile : {R"({})", R"({"mainClass": 3})", "null", "[]"}) {
    InstallResult install = sample_install();
    install.profile = json::parse(profile);
    const LaunchVars vars = make_launch_vars(install, OfflineAccount{"A"}, "/i", "/g");
    auto arguments = java_arguments(install, vars, LaunchCommand{memory_options(4096), {}, ""});
    ASSERT_FALSE(arguments) << profile;
    EXPECT_EQ(arguments.error(), "Fabric sin mainClass");
  }
}

}  // namespace
}  // namespace vantori
