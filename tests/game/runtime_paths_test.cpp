// Where runtime links really lead: chains of planned links and links already on disk.
#include "game/runtime_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;

// One scenario: symlinks made on disk before the check, links and files in the plan, and the
// expected refusal.
struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> on_disk;  // links already there
  std::vector<std::pair<std::string, std::string>> links;    // planned: key, target
  std::vector<std::string> files;                            // planned downloads
  std::string refused;  // the entry the refusal names; empty = accepted
};

// Each case builds a fresh runtime folder, creates its on-disk links as real symlinks, turns
// planned keys into absolute paths under the folder and calls check_runtime_paths once.
TEST(RuntimePaths, LinksAndFilesAreFollowedToWhereTheyReallyLead) {
  const Case cases[] = {
      {"links of a real runtime",
       {},
       {{"jre.bundle/Contents/Home/lib/libjli.dylib", "jli/libjli.dylib"},
        {"jre.bundle/Contents/MacOS/libjli.dylib", "../Home/lib/jli/libjli.dylib"},
        {"man/ja", "ja_JP.UTF-8"}},
       {"jre.bundle/Contents/Home/bin/java", "man/ja/man1/java.1"},
       ""},
      {"a chain that climbs out through an earlier link",
       {},
       {{"x/d", ".."}, {"y", "x/d/../.."}},
       {"y/outside"},
       "el enlace de Java y: x/d/../.."},
      {"a later link that makes an earlier one climb out",
       {},
       {{"a/x", "../b/c/.."}, {"b/c", ".."}},
       {},
       "el enlace de Java a/x: ../b/c/.."},
      {"a file below a link left on disk that leads out",
       {{"old", "../../.."}},
       {},
       {"old/evil"},
       "el archivo de Java old/evil: old/evil"},
      {"a planned link below a link on disk",
       {{"lib", "."}},
       {{"lib/up", ".."}},
       {},
       "el enlace de Java lib/up: .."},
      {"links that lead to each other",
       {},
       {{"a", "b"}, {"b", "a"}},
       {"a/f"},
       "el enlace de Java a: b"},
      {"a planned link whose target ends at a NUL",
       {},
       {{"lib/up", std::string("..\0/lib", 7)}},
       {},
       "el enlace de Java lib/up: ..\\u0000/lib"},
      {"a file below a folder whose name ends at a NUL",
       {},
       {},
       {std::string("lib\0/../../f", 12)},
       "el archivo de Java lib\\u0000/../../f: lib\\u0000/../../f"},
      {"a link from a key with a trailing slash",
       {},
       {{"a/b/", "../../x"}},
       {},
       "el enlace de Java a/b/: ../../x"},
      {"a file through a link that stays inside",
       {{"current", "v2"}},
       {{"alias", "current/lib"}},
       {"alias/f", "current/g"},
       ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // The runtime folder sits two levels below the temporary root, so targets like "../../.." can
    // point past the runtime itself.
    const fs::path runtime = dir.path() / "runtime" / "java-runtime-gamma";
    fs::create_directories(runtime);
    // Links made here exist before the check, so the checker has to follow them on disk instead of
    // in the plan.
    for (const auto& [key, target] : c.on_disk) fs::create_symlink(target, runtime / key);
    std::vector<RuntimeLink> links;
    for (const auto& [key, target] : c.links) links.push_back({runtime / key, target});
    std::vector<DownloadItem> files;
    for (const auto& key : c.files) {
      // Only the path matters to the check, so the other DownloadItem fields stay default.
      DownloadItem file;
      file.path = runtime / key;
      files.push_back(std::move(file));
    }

    auto checked = check_runtime_paths(runtime, links, files);
    if (c.refused.empty()) {
      // On an unexpected refusal, the error text shows which entry was rejected.
      EXPECT_TRUE(checked) << c.name << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), "Ruta no permitida en " + c.refused) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantori
