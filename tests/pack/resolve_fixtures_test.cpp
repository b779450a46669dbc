// Real packwiz packs published by others, served from a local server: every meta file of each
// resolves. The plain files the indexes list are partly absent on purpose; the resolution only
// addresses them.
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "pack/index_toml.hpp"
#include "pack/meta_toml.hpp"
#include "pack/pack_info.hpp"
#include "pack/pack_state.hpp"
#include "state/config.hpp"
#include "support/fixtures.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;

// Serves every file below `folder` at <prefix>/<relative path>.
void serve_folder(test::TestServer& server, const fs::path& folder, const std::string& prefix) {
  // The walk covers subfolders too, and the relative path is made generic so it uses '/' like the
  // paths the index lists, giving URLs such as <prefix>/mods/x.pw.toml.
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    server.serve(prefix + "/" + fs::relative(item.path(), folder).generic_string(),
                 test::read_file(item.path()));
  }
}

// Runs once per fixture pack folder. SetUp points CurseForge file addresses at a fixed host so
// meta files with only a file id get a predictable address, and TearDown puts the default config
// back so later tests don't see it.
class ResolveFixturePack : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Config cfg = default_config();
    cfg.curseforge_files = "https://cf.example";
    set_config(cfg);
  }
  void TearDown() override { set_config(default_config()); }
};

// Counts what the index lists (distinct meta files, plain files and server-only metas) straight
// from the pack's own TOML, then checks that fetch_pack_info agrees with those counts.
TEST_P(ResolveFixturePack, EveryMetaFileResolves) {
  VANTORI_REQUIRE_FIXTURES();
  const fs::path folder = test::fixtures_dir() / "packs" / GetParam();
  ASSERT_TRUE(fs::is_directory(folder)) << folder;

  test::TestServer server;
  const std::string prefix = std::string("/") + GetParam();
  serve_folder(server, folder, prefix);

  const auto index = parse_index_toml(test::read_file(folder / "index.toml"));
  ASSERT_TRUE(index) << index.error();
  std::set<std::string> metafiles;
  std::size_t plain = 0;
  std::size_t server_only = 0;
  for (const auto& element : index->files) {
    if (!element.metafile) {
      ++plain;
      continue;
    }
    // A path listed twice is counted only once, matching one key in `metas`.
    if (!metafiles.insert(element.file).second) continue;
    const auto meta = parse_meta_toml(test::read_file(folder / element.file));
    ASSERT_TRUE(meta) << element.file << ": " << meta.error();
    // Server-only meta files produce no Entry, so they are taken out of the expected file count
    // below.
    if (meta->side == "server") ++server_only;
  }
  ASSERT_FALSE(metafiles.empty());

  const PackSource source{PackSource::Url{server.url(prefix)}};
  test::TempDir dir;
  // The state file doesn't exist yet in the fresh temp folder, so there is no cache and every meta
  // file is fetched.
  const fs::path state_path = dir.path() / "pack-state.json";
  auto info = fetch_pack_info(source, state_path);
  ASSERT_TRUE(info) << info.error();

  EXPECT_FALSE(info->minecraft.empty());
  EXPECT_FALSE(info->fabric.empty());
  EXPECT_EQ(info->metas.size(), metafiles.size());
  // Each plain file and each non-server meta gives one Entry; for example 4 plain files and 60
  // metas with 2 server-only give 62.
  EXPECT_EQ(info->files.size(), plain + metafiles.size() - server_only);
  for (const auto& path : metafiles) {
    // Each meta file is requested exactly once, even on a pack with hundreds of them.
    EXPECT_EQ(server.request_count(prefix + "/" + path), 1u) << path;
    const auto member = info->metas.find(path);
    ASSERT_NE(member, info->metas.end()) << path;
    // The second of the pair is empty for server-only metas, which have nothing to install.
    if (!member->second.second) continue;
    const Entry& entry = *member->second.second;
    EXPECT_FALSE(entry.url.empty()) << path;
    EXPECT_FALSE(entry.path.empty()) << path;
    EXPECT_FALSE(entry.hash.empty()) << path;
    // The mod lands in the meta file's folder.
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) {
      EXPECT_TRUE(entry.path.starts_with(path.substr(0, slash + 1)));
    }
  }
  // Two extra requests are pack.toml and the index; plain files are only addressed, never fetched.
  EXPECT_EQ(server.request_count(), 2 + metafiles.size());

  // With the cache written, the same pack costs two requests.
  State state;
  // Only `metas` is stored, the part fetch_pack_info reads back as its cache keyed by each meta
  // file's digest.
  state.metas = info->metas;
  std::ofstream(state_path, std::ios::binary) << pack_state_to_json(state);
  server.reset_counts();
  auto again = fetch_pack_info(source, state_path);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(again->files.size(), info->files.size());
  EXPECT_EQ(again->optional.size(), info->optional.size());
}

INSTANTIATE_TEST_SUITE_P(Packs, ResolveFixturePack,
                         ::testing::Values("abbies-spectrum", "fabricated-adventures",
                                           "fabulously-optimized-1.19.1"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and '_', so
                           // "fabulously-optimized-1.19.1" becomes "fabulously_optimized_1_19_1";
                           // the cast to unsigned char keeps isalnum defined for bytes above 127.
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Facts that only a real pack shows: CurseForge-only meta files get their address from the id.
TEST(ResolveFixtureFacts, CurseforgeOnlyPackIsAddressedFromFileIds) {
  VANTORI_REQUIRE_FIXTURES();
  Config cfg = default_config();
  cfg.curseforge_files = "https://cf.example";
  set_config(cfg);
  const fs::path folder = test::fixtures_dir() / "packs" / "fabulously-optimized-1.19.1";
  test::TestServer server;
  serve_folder(server, folder, "/p");
  test::TempDir dir;
  auto info = fetch_pack_info({PackSource::Url{server.url("/p")}}, dir.path() / "none.json");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->minecraft, "1.19.1");
  EXPECT_EQ(info->fabric, "0.14.8");
  // mods/advancementinfo.pw.toml holds file-id 3907238.
  const auto& entry = info->metas.at("mods/advancementinfo.pw.toml").second;
  ASSERT_TRUE(entry);
  // The address is <curseforge_files>/files/<id / 1000>/<id % 1000>/<filename>, so 3907238 splits
  // into 3907 and 238.
  EXPECT_EQ(entry->url,
            "https://cf.example/files/3907/238/advancementinfo-1.19.1-fabric0.58.5-1.3.1.jar");
  EXPECT_EQ(entry->path, "mods/advancementinfo-1.19.1-fabric0.58.5-1.3.1.jar");
  EXPECT_EQ(entry->hash_format, "sha1");
  EXPECT_EQ(entry->hash, "9ba152030c480c329653f3ae654b3fca5421c23a");
  for (const auto& file : info->files) {
    if (file.path.starts_with("mods/")) {
      // In this pack every mod comes from a CurseForge id, so each mods/ file must be addressed on
      // the configured host.
      EXPECT_TRUE(file.url.starts_with("https://cf.example/files/")) << file.path;
    }
  }
  set_config(default_config());
}

}  // namespace
}  // namespace vantori
