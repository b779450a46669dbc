// Real packwiz packs published by others: every pack.toml, index and meta file reads, the digest
// chain holds, and the counts match what the packs hold.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "net/digest.hpp"
#include "pack/index_toml.hpp"
#include "pack/meta_toml.hpp"
#include "pack/pack_toml.hpp"
#include "support/fixtures.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;

struct PackFacts {
  const char* folder;
  std::size_t files;      // elements of the index
  std::size_t metafiles;  // elements with metafile = true, all present in the fixtures
  std::size_t optional;   // meta files whose option makes them optional
  std::map<std::string, std::size_t> sides;  // side -> meta files ("" = no side)
  const char* minecraft;
  const char* fabric;
};

class PackFixture : public ::testing::TestWithParam<PackFacts> {};

TEST_P(PackFixture, ReadsEveryFileOfThePack) {
  VANTORI_REQUIRE_FIXTURES();
  const auto& facts = GetParam();
  const fs::path root = test::fixtures_dir() / "packs" / facts.folder;

  auto pack = parse_pack_toml(test::read_file(root / "pack.toml"));
  ASSERT_TRUE(pack.has_value()) << pack.error();
  EXPECT_EQ(pack->versions.at("minecraft"), facts.minecraft);
  EXPECT_EQ(pack->versions.at("fabric"), facts.fabric);
  EXPECT_EQ(pack->index.hash_format, "sha256");

  const std::string index_text = test::read_file(root / pack->index.file);
  EXPECT_TRUE(digests_equal(digest_hex(DigestKind::Sha256, index_text), pack->index.hash));
  auto index = parse_index_toml(index_text);
  ASSERT_TRUE(index.has_value()) << index.error();
  EXPECT_EQ(index->hash_format, "sha256");
  EXPECT_EQ(index->files.size(), facts.files);

  std::size_t metafiles = 0;
  std::size_t optional = 0;
  std::map<std::string, std::size_t> sides;
  for (const auto& file : index->files) {
    EXPECT_EQ(file.hash_format, std::nullopt) << file.file;
    if (!file.metafile) continue;
    ++metafiles;
    const std::string text = test::read_file(root / file.file);
    ASSERT_FALSE(text.empty()) << file.file;
    EXPECT_TRUE(digests_equal(digest_hex(DigestKind::Sha256, text), file.hash)) << file.file;
    auto meta = parse_meta_toml(text);
    ASSERT_TRUE(meta.has_value()) << file.file << ": " << meta.error();
    EXPECT_FALSE(meta->name.empty()) << file.file;
    EXPECT_FALSE(meta->filename.empty()) << file.file;
    EXPECT_FALSE(meta->download.hash.empty()) << file.file;
    // Every mod has an address: its own, or the one formed from its CurseForge file id.
    EXPECT_TRUE(meta->download.url || curseforge_file_id(*meta)) << file.file;
    if (meta->option && meta->option->optional) ++optional;
    ++sides[meta->side.value_or("")];
  }
  EXPECT_EQ(metafiles, facts.metafiles);
  EXPECT_EQ(optional, facts.optional);
  EXPECT_EQ(sides, facts.sides);
}

INSTANTIATE_TEST_SUITE_P(
    Packs, PackFixture,
    ::testing::Values(
        PackFacts{"abbies-spectrum",
                  135,
                  123,
                  16,
                  {{"both", 74}, {"client", 46}, {"server", 3}},
                  "1.20.1",
                  "0.15.9"},
        PackFacts{"fabricated-adventures",
                  1026,
                  431,
                  0,
                  {{"", 1}, {"both", 423}, {"client", 2}, {"server", 5}},
                  "1.20.1",
                  "0.16.5"},
        PackFacts{"fabulously-optimized-1.19.1", 70, 48, 0, {{"both", 48}}, "1.19.1", "0.14.8"}),
    [](const auto& info) {
      std::string name = info.param.folder;
      for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Every TOML file under the packs folder, including those no index names, reads as the record
// its place asks for or is refused with a message; none throws or crashes.
TEST(PackFixtures, EveryTomlFileReads) {
  VANTORI_REQUIRE_FIXTURES();
  std::size_t metas = 0;
  for (const auto& item : fs::recursive_directory_iterator(test::fixtures_dir() / "packs")) {
    const auto name = item.path().filename().string();
    if (!name.ends_with(".toml")) continue;
    const std::string text = test::read_file(item.path());
    if (name == "pack.toml") {
      EXPECT_TRUE(parse_pack_toml(text).has_value()) << item.path();
    } else if (name == "index.toml") {
      EXPECT_TRUE(parse_index_toml(text).has_value()) << item.path();
    } else {
      ++metas;
      EXPECT_TRUE(parse_meta_toml(text).has_value()) << item.path();
    }
  }
  EXPECT_EQ(metas, 123u + 431u + 48u);
}

}  // namespace
}  // namespace vantori
