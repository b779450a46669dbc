/*
 * Tests launch_game against a fake Java, a shell script that writes its working folder and
 * arguments to a record file and prints to both output streams. The record is compared with the
 * full command line expected from sample_install, and last-launch.log is read to check what the
 * game's output left there. launch_game returns once Java is started, so each test polls for the
 * record instead of waiting for the process. Other cases turn the log path into a file, a folder,
 * a link, a pipe or a device, or remove the game folder or Java. They check that launch_game
 * refuses with the exact system message, does not hang, starts nothing, and leaves the log's
 * target and permissions as required.
 */
#include "game/launch_game.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "game/launch_vars.hpp"
#include "game/status_log.hpp"
#include "net/write_file.hpp"
#include "support/expected_launch.hpp"
#include "support/fixtures.hpp"
#include "support/non_regular_file.hpp"
#include "support/recording_java.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Strings = std::vector<std::string>;
using test::read_file;
using test::StatusLog;
using test::TempDir;

// A stand-in for Java that records its working folder and arguments in `record` (one per
// line, written whole at the end) and prints to both output streams.
fs::path fake_java(const fs::path& folder, const fs::path& record) {
  const fs::path java = folder / "runtime/jre.bundle/Contents/Home/bin/java";
  // The script runs the three echo lines, so the log must hold stdout and stderr interleaved in
  // the order written.
  const std::string script = test::recording_java_script(record, "",
                                                         "echo 'to stdout 1'\n"
                                                         "echo 'to stderr 1' >&2\n"
                                                         "echo 'to stdout 2'\n");
  EXPECT_TRUE(write_file(java, std::string_view(script)));
  ::chmod(java.c_str(), 0755);
  return java;
}

// Waits generously for the fake Java to finish its record.
std::optional<Strings> wait_for_record(const fs::path& record,
                                       std::chrono::seconds limit = std::chrono::seconds(20)) {
  // Polls every 10 ms until the record is complete or `limit` passes; an empty optional means Java
  // wrote no record within that time.
  return test::wait_for_record(record, limit, std::chrono::milliseconds(10));
}

// The version JSON uses ${...} placeholders that launch_game must fill in, plus a rule-guarded JVM
// argument. The Fabric profile adds its own main class and extra arguments that must come after
// the version's.
InstallResult sample_install(const fs::path& java, const fs::path& install) {
  InstallResult result;
  result.java = java;
  result.classpath = {install / "libraries/a/a.jar", install / "versions/1.20.1/1.20.1.jar"};
  result.version = json::parse(R"({
    "id": "1.20.1", "assetIndex": {"id": "5"}, "mainClass": "net.minecraft.client.main.Main",
    "arguments": {
      "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}],
               "value": ["-XstartOnFirstThread"]},
              "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
      "game": ["--username", "${auth_player_name}", "--gameDir", "${game_directory}",
               "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}",
               "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}",
               "--userType", "${user_type}", "--versionType", "${version_type}"]}})");
  result.profile = json::parse(R"({"mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
    "arguments": {"jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "],
                  "game": ["--fabricArg"]}})");
  return result;
}

// `identity` holds, in order, the player name, uuid, access token and user type. `server` is
// appended at the very end, after the Fabric game argument.
Strings expected_arguments(const fs::path& install, const fs::path& game, const std::string& xmx,
                           const std::string& xms, const Strings& identity, const Strings& server) {
  // The launcher path expected is this test binary's own path, read through /proc/self/exe.
  Strings args = test::expected_java_arguments(
      xmx, xms, fs::read_symlink("/proc/self/exe").string(),
      {
          "-XstartOnFirstThread",
          "-Djava.library.path=" + (install / "natives").string(),
          "-cp",
          test::expected_classpath(
              {install / "libraries/a/a.jar", install / "versions/1.20.1/1.20.1.jar"}),
          "-DFabricMcEmu= net.minecraft.client.main.Main ",
          "net.fabricmc.loader.impl.launch.knot.KnotClient",
          "--username",
          identity[0],
          "--gameDir",
          game.string(),
          "--assetsDir",
          (install / "assets").string(),
          "--assetIndex",
          "5",
          "--uuid",
          identity[1],
          "--accessToken",
          identity[2],
          "--userType",
          identity[3],
          "--versionType",
          "release",
          "--fabricArg",
      });
  args.insert(args.end(), server.begin(), server.end());
  return args;
}

// Each test gets a fresh temporary tree. Members are initialised in declaration order, so install,
// game and record exist as paths before the constructor creates the game folder and the fake Java.
struct Launch {
  TempDir dir;
  fs::path install = dir.path() / "install";
  fs::path game = install / "game";
  fs::path record = dir.path() / "record.txt";
  fs::path java;
  Launch() {
    fs::create_directories(game);
    java = fake_java(dir.path(), record);
  }
};

TEST(LaunchGame, OfflineAccountExactArgumentsAndBothStreamsInTheLog) {
  Launch l;
  ASSERT_TRUE(write_file(l.install / "last-launch.log", std::string_view("old output\n")));
  StatusLog log;
  // 3001 MB gives -Xmx3001M and an -Xms of half rounded down, 1500M.
  auto started = launch_game(sample_install(l.java, l.install), OfflineAccount{"Alex"},
                             std::nullopt, 3001, l.install, l.game, log.callback());
  ASSERT_TRUE(started) << started.error();
  // Exactly one status update is reported before the call returns, and it is at full progress
  // (1.0).
  EXPECT_EQ(log.calls(),
            (std::vector<std::pair<std::string, float>>{{"Abriendo Minecraft...", 1.0F}}));
  EXPECT_TRUE(fs::is_directory(l.install / "natives"));

  auto lines = wait_for_record(l.record);
  ASSERT_TRUE(lines) << "the fake Java never finished";
  ASSERT_FALSE(lines->empty());
  // The record's first line is the working folder, which must be the game folder; the arguments
  // follow it.
  EXPECT_EQ(fs::path(lines->front()), l.game);
  const Strings arguments(lines->begin() + 1, lines->end());
  EXPECT_EQ(arguments, expected_arguments(l.install, l.game, "-Xmx3001M", "-Xms1500M",
                                          {"Alex", offline_uuid("Alex"), "0", "legacy"}, {}));
  // The "old output" line is gone, so the log is truncated before the new run's output is written.
  EXPECT_EQ(read_file(l.install / "last-launch.log"), "to stdout 1\nto stderr 1\nto stdout 2\n");
}

TEST(LaunchGame, TheLogIsForItsOwnerOnly) {
  // The game's output may carry the player's session: a new log and an older, wider one both
  // end up readable by their owner alone.
  for (const bool existing : {false, true}) {
    Launch l;
    const fs::path log_file = l.install / "last-launch.log";
    if (existing) {
      ASSERT_TRUE(write_file(log_file, std::string_view("old output\n")));
      ::chmod(log_file.c_str(), 0644);
    }
    StatusLog log;
    ASSERT_TRUE(launch_game(sample_install(l.java, l.install), OfflineAccount{"Alex"}, std::nullopt,
                            2048, l.install, l.game, log.callback()));
    ASSERT_TRUE(wait_for_record(l.record));
    struct stat st {};
    ASSERT_EQ(::stat(log_file.c_str(), &st), 0);
    // Mode 0600 is required for a freshly created log and for an existing 0644 log alike.
    EXPECT_EQ(st.st_mode & 0777, 0600U) << (existing ? "existing log" : "new log");
  }
}

TEST(LaunchGame, MicrosoftAccountWithAnEventServerAndMemory) {
  Launch l;
  Event event;
  event.id = "summer";
  event.ram_mb = 8192;
  event.server = "mc.example.org:25570";
  const MicrosoftAccount account{"Steve", "f00dbabe0000000000000000000000aa", "very-secret-token",
                                 "refresh", 42};
  StatusLog log;
  auto started = launch_game(sample_install(l.java, l.install), account, event, 2048, l.install,
                             l.game, log.callback());
  ASSERT_TRUE(started) << started.error();
  auto lines = wait_for_record(l.record);
  ASSERT_TRUE(lines);
  const Strings arguments(lines->begin() + 1, lines->end());
  // The event's 8192 MB replaces the player's 2048, while -Xms stops at 2048M. The event server is
  // split into host and port, and a Microsoft account gives user type "msa".
  EXPECT_EQ(arguments, expected_arguments(l.install, l.game, "-Xmx8192M", "-Xms2048M",
                                          {"Steve", "f00dbabe0000000000000000000000aa",
                                           "very-secret-token", "msa"},
                                          {"--server", "mc.example.org", "--port", "25570"}));
  // The token travels on the command line only.
  EXPECT_EQ(read_file(l.install / "last-launch.log").find("very-secret-token"), std::string::npos);
}

// Nothing may start: give a started process time to show itself before saying so.
void expect_never_started(const fs::path& record) {
  // Waits one second for a record; finding none counts as Java never having started.
  EXPECT_FALSE(wait_for_record(record, std::chrono::seconds(1)).has_value());
}

TEST(LaunchGame, FabricWithoutMainClassStartsNothingAndKeepsTheLog) {
  Launch l;
  ASSERT_TRUE(write_file(l.install / "last-launch.log", std::string_view("previous run\n")));
  InstallResult install = sample_install(l.java, l.install);
  install.profile.erase("mainClass");
  StatusLog log;
  auto started = launch_game(install, OfflineAccount{"Alex"}, std::nullopt, 4096, l.install, l.game,
                             log.callback());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Fabric sin mainClass");
  // The earlier log survives unchanged when the launch is refused for a missing Fabric main class.
  EXPECT_EQ(read_file(l.install / "last-launch.log"), "previous run\n");
  expect_never_started(l.record);
}

TEST(LaunchGame, AnUnwritableLogStartsNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& install)> prepare;
    std::string text;
  };
  // Each case expects the plain system message for the way the log cannot be opened.
  std::vector<Case> cases = {
      {"install folder is a file",
       [](const fs::path& install) {
         fs::remove_all(install);
         ASSERT_TRUE(write_file(install, std::string_view("x")));
       },
       "Not a directory"},
      {"log is a folder",
       [](const fs::path& install) { fs::create_directories(install / "last-launch.log"); },
       "Is a directory"},
  };
  // The read-only case runs only for a non-root user, since root's writes ignore the folder's
  // mode.
  if (::geteuid() != 0) {  // the superuser writes into read-only folders
    cases.push_back({"read-only folder",
                     [](const fs::path& install) { ::chmod(install.c_str(), 0555); },
                     "Permission denied"});
  }
  for (const auto& c : cases) {
    Launch l;
    c.prepare(l.install);
    StatusLog log;
    auto started = launch_game(sample_install(l.java, l.install), OfflineAccount{"Alex"},
                               std::nullopt, 4096, l.install, l.game, log.callback());
    ::chmod(l.install.c_str(), 0755);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error(), c.text) << c.name;
    expect_never_started(l.record);
  }
}

TEST(LaunchGame, ALinkPlantedAtTheLogIsNotFollowed) {
  // Following it would truncate, narrow and fill whatever it points at, or create a file there.
  for (const bool target_exists : {true, false}) {
    Launch l;
    const fs::path target = l.dir.path() / "saves" / "player-file.txt";
    fs::create_directories(target.parent_path());
    if (target_exists) {
      ASSERT_TRUE(write_file(target, std::string_view("the player's own text\n")));
      ::chmod(target.c_str(), 0644);
    }
    fs::create_symlink(target, l.install / "last-launch.log");
    StatusLog log;
    auto started = launch_game(sample_install(l.java, l.install), OfflineAccount{"Alex"},
                               std::nullopt, 4096, l.install, l.game, log.callback());
    const char* name = target_exists ? "link to a file" : "dangling link";
    ASSERT_FALSE(started) << name;
    // The expected text is the system message for a link refused when it is opened.
    EXPECT_EQ(started.error(), "Too many levels of symbolic links") << name;
    expect_never_started(l.record);
    // The link itself stays in place, the existing target keeps its text and its 0644 mode, and a
    // dangling link's target is never created.
    EXPECT_TRUE(fs::is_symlink(l.install / "last-launch.log")) << name;
    if (target_exists) {
      EXPECT_EQ(read_file(target), "the player's own text\n");
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644U);
    } else {
      EXPECT_FALSE(fs::exists(target)) << name;
    }
  }
}

TEST(LaunchGame, APipeSocketOrDeviceAtTheLogStartsNothingAndDoesNotWait) {
  using test::NonRegularFile;
  struct Case {
    NonRegularFile::Kind kind;
    bool read_by_someone;  // a pipe that a reader holds open
  };
  std::vector<Case> cases;
  // Every kind is tried once without a reader. A pipe is also tried with a reader, since then
  // opening it for writing does not block and the refusal must come from checking the file's type.
  for (const auto kind : NonRegularFile::kinds()) cases.push_back({kind, false});
  cases.push_back({NonRegularFile::Kind::pipe, true});
  for (const auto& c : cases) {
    const std::string name =
        std::string(NonRegularFile::name(c.kind)) + (c.read_by_someone ? " with a reader" : "");
    SCOPED_TRACE(name);
    Launch l;
    const fs::path log_file = l.install / "last-launch.log";
    NonRegularFile file(c.kind, log_file);
    // A kind that cannot be made on this system is skipped.
    if (!file.made()) continue;
    const int reader =
        c.read_by_someone ? ::open(log_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    std::expected<void, std::string> started;
    StatusLog log;
    // A blocked open would hang the test, so the call gets 10 s, and on timeout file.release() is
    // called.
    EXPECT_TRUE(test::returns_within(
        std::chrono::seconds(10),
        [&] {
          started = launch_game(sample_install(l.java, l.install), OfflineAccount{"Alex"},
                                std::nullopt, 4096, l.install, l.game, log.callback());
        },
        [&] { file.release(); }));
    if (reader >= 0) ::close(reader);
    ASSERT_FALSE(started);
    switch (c.kind) {
      case NonRegularFile::Kind::folder:
        EXPECT_EQ(started.error(), "Is a directory");
        break;
      case NonRegularFile::Kind::device:  // a link, refused as every link is
        EXPECT_EQ(started.error(), "Too many levels of symbolic links");
        break;
      default:
        // Pipes, sockets and any other kind are refused with the log's path and "no es un archivo
        // normal".
        EXPECT_EQ(started.error(), log_file.string() + ": no es un archivo normal");
    }
    expect_never_started(l.record);
  }
}

TEST(LaunchGame, AMissingGameFolderOrJavaCannotStart) {
  Launch l;
  StatusLog log;
  auto started = launch_game(sample_install(l.java, l.install), OfflineAccount{"Alex"},
                             std::nullopt, 4096, l.install, l.install / "absent", log.callback());
  ASSERT_FALSE(started);
  // A missing working folder gives the same start failure as a missing Java.
  EXPECT_EQ(started.error(), "No se pudo iniciar Java: No such file or directory");

  started = launch_game(sample_install(l.dir.path() / "no-java", l.install), OfflineAccount{"Alex"},
                        std::nullopt, 4096, l.install, l.game, log.callback());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No se pudo iniciar Java: No such file or directory");
  expect_never_started(l.record);
}

}  // namespace
}  // namespace vantori
