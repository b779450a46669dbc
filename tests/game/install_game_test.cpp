/*
 * End-to-end tests of install_game against the local game servers from the test support. Each test
 * builds a GameServers fixture and sometimes changes a served body or the runtime list. It then
 * installs into a TempDir while a StatusLog records every status call. Finally it checks the
 * returned InstallResult or error text, the files left on disk and the per-path request counts.
 * files_below and difference turn the installed tree into a sorted set and report only the paths
 * found on one side, so a failure lists just the stray or missing files. The install helper takes
 * the game and loader versions from the fixture's options, so tests vary only server content and
 * folders.
 */
#include "game/install_game.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/install_items.hpp"
#include "game/status_log.hpp"
#include "net/write_file.hpp"
#include "support/fixtures.hpp"
#include "support/game_servers.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::GameServers;
using test::StatusLog;
using test::TempDir;

// Every file and link below `root`, relative, folders left out.
std::set<std::string> files_below(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_symlink looks at the entry itself while is_regular_file follows it, so a link whose
    // target is a folder or is missing is still counted; the recursive iterator does not descend
    // through folder links.
    if (entry.is_symlink() || entry.is_regular_file()) {
      // Paths are kept relative to root, e.g. "versions/1.20.1/1.20.1.json", so two installs in
      // different temporary folders compare equal.
      found.insert(entry.path().lexically_relative(root).string());
    }
  }
  return found;
}

// The paths on one side only, for a readable failure.
std::vector<std::string> difference(const std::set<std::string>& a,
                                    const std::set<std::string>& b) {
  std::vector<std::string> out;
  // set_symmetric_difference needs sorted inputs, which std::set gives; an empty result means the
  // two sets hold the same paths.
  std::ranges::set_symmetric_difference(a, b, std::back_inserter(out));
  return out;
}

std::expected<InstallResult, std::string> install(GameServers& game, const fs::path& folder,
                                                  StatusLog& log) {
  // The callback comes from the log, so every text and fraction that install_game reports ends up
  // in log.calls() for the assertions.
  const StatusCallback status = log.callback();
  return install_game(folder, game.options().mc, game.options().loader, status);
}

// On an empty folder every document and file is fetched once. The java binary is left with mode
// 0755 next to the runtime's relative libjli link. The classpath lists the loader's libraries
// before the version's, with the client jar last.
TEST(InstallGame, FirstInstallFetchesEverythingAndJavaStarts) {
  GameServers game;
  TempDir dir;
  StatusLog log;
  auto result = install(game, dir.path(), log);
  ASSERT_TRUE(result) << result.error();

  // Exactly the installation's files, nothing else.
  EXPECT_EQ(difference(files_below(dir.path()), game.installed_paths()),
            std::vector<std::string>{});
  const fs::path runtime = dir.path() / "runtime/java-runtime-gamma";
  EXPECT_EQ(result->java, runtime / "jre.bundle/Contents/Home/bin/java");
  // read_symlink returns the stored target without resolving it, so this checks the link was
  // written relative, not as an absolute path.
  EXPECT_EQ(fs::read_symlink(runtime / "jre.bundle/Contents/Home/bin/libjli.dylib"),
            fs::path("../lib/libjli.dylib"));
  struct stat st {};
  ASSERT_EQ(::stat(result->java.c_str(), &st), 0);
  // Only the permission bits are compared, so the file-type bits in st_mode play no part.
  EXPECT_EQ(st.st_mode & 0777, 0755U);

  // Fabric libraries, then the version's (asm replaced by Fabric's, other systems' dropped).
  const fs::path lib = dir.path() / "libraries";
  const std::vector<fs::path> classpath = {
      lib / "org/ow2/asm/asm/9.5/asm-9.5.jar",
      lib / "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
      lib / "net/fabricmc/fabric-loader/0.14.22/fabric-loader-0.14.22.jar",
      lib / "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar",
      lib / "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
      lib / "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar",
      dir.path() / "versions/1.20.1/1.20.1.jar",
  };
  // The whole vector is compared, so the order matters as much as the members do.
  EXPECT_EQ(result->classpath, classpath);
  EXPECT_EQ(result->version, game.version_document());
  EXPECT_EQ(result->profile["mainClass"], "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(test::read_file(dir.path() / "versions/1.20.1/1.20.1.json"),
            game.version_document().dump());

  // Six documents and every file, each once.
  auto& server = game.server();
  // The six are the documents listed below: manifest, version, loader profile, asset index 5,
  // runtime list and runtime manifest; every other request is one per downloaded file.
  EXPECT_EQ(server.request_count(), 6 + game.download_count());
  for (const auto& path : {GameServers::manifest_path(), game.version_path(), game.profile_path(),
                           std::string("/indexes/5.json"), GameServers::runtime_list_path(),
                           GameServers::runtime_manifest_path()}) {
    EXPECT_EQ(server.request_count(path), 1U) << path;
  }

  const auto calls = log.calls();
  ASSERT_GE(calls.size(), 3U);
  EXPECT_EQ(calls.front(), std::make_pair(std::string("Buscando versión..."), 0.0F));
  EXPECT_EQ(calls[1], std::make_pair(std::string("Descargando Minecraft..."), 0.0F));
  EXPECT_EQ(calls.back(), std::make_pair(std::string("Verificando Java..."), 1.0F));
  // Two opening texts at 0.0, one counter call per download and the Java check make 3 +
  // download_count; with 40 downloads that is 43 calls, and one of them reads "(40/40)" at 1.0.
  EXPECT_EQ(calls.size(), 3 + game.download_count());
  const std::string all_done =
      fmt::format("Descargando Minecraft ({}/{})", game.download_count(), game.download_count());
  EXPECT_NE(std::ranges::find(calls, std::make_pair(all_done, 1.0F)), calls.end());
}

// After a full install every cached document is read from disk and every file is already present,
// so only the runtime list and manifest are asked for again, and no counter texts appear.
TEST(InstallGame, SecondInstallMakesOnlyTheTwoRuntimeRequests) {
  GameServers game;
  TempDir dir;
  StatusLog first;
  ASSERT_TRUE(install(game, dir.path(), first));
  // Counts restart here so that only the second install's requests are seen.
  game.server().reset_counts();

  StatusLog second;
  auto result = install(game, dir.path(), second);
  ASSERT_TRUE(result) << result.error();
  std::vector<std::string> paths;
  // requests() keeps arrival order, so comparing the whole vector also checks that the list is
  // fetched before the manifest.
  for (const auto& request : game.server().requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{GameServers::runtime_list_path(),
                                             GameServers::runtime_manifest_path()}));
  EXPECT_EQ(second.texts(),
            (std::vector<std::string>{"Buscando versión...", "Descargando Minecraft...",
                                      "Verificando Java..."}));
  EXPECT_EQ(difference(files_below(dir.path()), game.installed_paths()),
            std::vector<std::string>{});
}

// The cached document is written indented, so its text differs from the compact form, yet it is
// used as is: neither the manifest nor the version is requested.
TEST(InstallGame, ACachedVersionDocumentMeansNoManifestRequest) {
  GameServers game;
  TempDir dir;
  ASSERT_TRUE(
      write_file(dir.path() / "versions/1.20.1/1.20.1.json", game.version_document().dump(2)));
  StatusLog log;
  ASSERT_TRUE(install(game, dir.path(), log));
  EXPECT_EQ(game.server().request_count(GameServers::manifest_path()), 0U);
  EXPECT_EQ(game.server().request_count(game.version_path()), 0U);
}

// A cached version document that does not read, cut short or a 64 GiB sparse file, is looked up
// in the manifest again and replaced, so the next Play finds it whole.
TEST(InstallGame, ABrokenOrHugeCachedVersionDocumentIsLookedUpAgain) {
  GameServers game;
  const fs::path cached = "versions/1.20.1/1.20.1.json";
  const std::optional<std::string> caches[] = {"{\"id\"", std::nullopt};  // none = 64 GiB
  for (const auto& text : caches) {
    SCOPED_TRACE(text.value_or("64 GiB"));
    TempDir dir;
    if (text) {
      ASSERT_TRUE(write_file(dir.path() / cached, std::string_view(*text)));
    } else {
      // A sparse file reports 64 << 30 bytes of size without that much data on disk, giving a
      // cache too large to read.
      test::write_sparse_file(dir.path() / cached, std::uintmax_t{64} << 30);
    }
    // One server serves both cases, so counts are reset to see each case's requests alone.
    game.server().reset_counts();
    StatusLog log;
    auto result = install(game, dir.path(), log);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->version, game.version_document());
    EXPECT_EQ(game.server().request_count(GameServers::manifest_path()), 1U);
    EXPECT_EQ(game.server().request_count(game.version_path()), 1U);
    // The unreadable cache is overwritten with the compact dump of the served document.
    EXPECT_EQ(test::read_file(dir.path() / cached), game.version_document().dump());
  }
}

TEST(InstallGame, AFolderInPlaceOfACachedDocumentFailsWithAText) {
  GameServers game;
  const std::string index_id = game.version_document()["assetIndex"]["id"];
  // An empty install folder makes these cache paths relative, so each can be created as a folder
  // under any TempDir.
  const std::filesystem::path caches[] = {
      "versions/1.20.1/1.20.1.json",
      *fabric_profile_path("", game.options().mc, game.options().loader),
      *asset_index_path("", index_id),
  };
  for (const auto& cache : caches) {
    TempDir dir;
    fs::create_directories(dir.path() / cache);
    StatusLog log;
    auto result = install(game, dir.path(), log);
    // Each case must fail with some non-empty text, whatever the exact wording is.
    ASSERT_FALSE(result) << cache;
    EXPECT_FALSE(result.error().empty()) << cache;
  }
}

TEST(InstallGame, AnUnknownVersionDoesNotExist) {
  GameServers game;
  TempDir dir;
  StatusLog log;
  // The version is put into the text as given, so the empty one gives "Minecraft  no existe" with
  // two spaces.
  for (const char* mc : {"1.99", ""}) {
    auto result = install_game(dir.path(), mc, "0.14.22", log.callback());
    ASSERT_FALSE(result) << mc;
    EXPECT_EQ(result.error(), fmt::format("Minecraft {} no existe", mc));
  }
}

// One library served with the wrong body must fail with the downloader's own text before any
// runtime link is made or the bad jar is kept.
TEST(InstallGame, ABadDigestFailsWithTheDownloadersTextBeforeAnyLink) {
  GameServers game;
  const std::string path = "/libraries/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar";
  game.replace_body(path, "tampered");
  TempDir dir;
  StatusLog log;
  auto result = install(game, dir.path(), log);
  ASSERT_FALSE(result);
  const std::string url = game.server().url(path);
  EXPECT_EQ(result.error(), url + ": hash mismatch for " + url);
  // Three requests of that one path are expected, not just one.
  EXPECT_EQ(game.server().request_count(path), 3U);
  EXPECT_FALSE(fs::is_symlink(
      dir.path() / "runtime/java-runtime-gamma/jre.bundle/Contents/Home/bin/libjli.dylib"));
  EXPECT_FALSE(fs::exists(dir.path() / "libraries/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar"));
}

// Each list lacks a usable java-runtime-gamma entry under mac-os: only linux has one, the mac-os
// array is empty, or mac-os holds only another component. Every case gives the same text and never
// asks for the runtime manifest.
TEST(InstallGame, NoRuntimeForMacOs) {
  const json lists[] = {
      json::parse(R"({"linux": {"java-runtime-gamma": [{"manifest": {"url": "x"}}]}})"),
      json::parse(R"({"mac-os": {"java-runtime-gamma": []}})"),
      json::parse(R"({"mac-os": {"jre-legacy": [{"manifest": {"url": "x"}}]}})"),
  };
  for (const json& list : lists) {
    GameServers game;
    game.serve_runtime_list(list);
    TempDir dir;
    StatusLog log;
    auto result = install(game, dir.path(), log);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No hay Java java-runtime-gamma para mac-os");
    EXPECT_EQ(game.server().request_count(GameServers::runtime_manifest_path()), 0U);
  }
}

// The fake java writes two lines to stderr and exits with 1; the error keeps only the first line,
// cut before the \r\n, and the last status text is still the Java check.
TEST(InstallGame, AJavaThatDoesNotStartFailsTheInstallation) {
  GameServers game;
  game.set_java_script(
      "#!/bin/sh\nprintf 'Error: could not open jvm.cfg\\r\\nmore\\n' >&2\nexit 1\n");
  TempDir dir;
  StatusLog log;
  auto result = install(game, dir.path(), log);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Java no arranca: Error: could not open jvm.cfg");
  EXPECT_EQ(log.texts().back(), "Verificando Java...");
}

// Two library paths in the version document and two runtime-manifest keys that leave their folder
// must each fail with a text naming the entry, before any library is downloaded.
TEST(InstallGame, RefusesDocumentPathsOutsideTheirFolder) {
  struct Case {
    const char* name;
    std::function<void(GameServers&)> change;
    const char* named;
  };
  const Case cases[] = {
      {"library ../x",
       [](GameServers& g) {
         json v = g.version_document();
         v["libraries"][1]["downloads"]["artifact"]["path"] = "../../../escaped.jar";
         g.replace_body(g.version_path(), v.dump());
       },
       "com.mojang:brigadier:1.1.8"},
      {"library /abs",
       [](GameServers& g) {
         json v = g.version_document();
         v["libraries"][1]["downloads"]["artifact"]["path"] = "/tmp/escaped.jar";
         g.replace_body(g.version_path(), v.dump());
       },
       "/tmp/escaped.jar"},
      {"runtime key ../x",
       [](GameServers& g) {
         g.replace_body(GameServers::runtime_manifest_path(),
                        R"({"files": {"../../escaped": {"type": "file", "downloads": {}}}})");
       },
       "../../escaped"},
      {"runtime key /abs",
       [](GameServers& g) {
         g.replace_body(GameServers::runtime_manifest_path(),
                        R"({"files": {"/tmp/escaped": {"type": "link", "target": "x"}}})");
       },
       "/tmp/escaped"},
  };
  for (const auto& c : cases) {
    GameServers game;
    c.change(game);
    TempDir dir;
    // Nesting the install three folders deep keeps a path that climbs out still inside the
    // TempDir, where the checks below can look for it.
    const fs::path install_folder = dir.path() / "a" / "b" / "install";
    StatusLog log;
    auto result = install(game, install_folder, log);
    ASSERT_FALSE(result) << c.name;
    // Only a substring is checked, so the rest of the error text may change.
    EXPECT_NE(result.error().find(c.named), std::string::npos) << result.error();
    // Nothing was downloaded at all.
    EXPECT_FALSE(fs::exists(install_folder / "libraries")) << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.jar")) << c.name;
  }
}

}  // namespace
}  // namespace vantori
