// Pack resolution against a real local server.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "net/http.hpp"
#include "pack/pack_info.hpp"
#include "pack/pack_state.hpp"
#include "state/config.hpp"
#include "support/fixtures.hpp"
#include "support/served_pack.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;
using test::MetaSpec;
using test::PackFileSpec;

// Host that CurseForge addresses are built on; the expected URLs below start with it.
constexpr const char* k_curseforge = "https://cf.example";

// Flattens every field of an Entry into "path|url|format|hash|preserve|optional" so a single
// EXPECT_EQ compares them all; the option shows as name/description/default, or "-" when absent.
std::string describe(const Entry& e) {
  std::string optional = "-";
  if (e.optional) {
    optional =
        fmt::format("{}/{}/{}", e.optional->name, e.optional->description, e.optional->default_);
  }
  return fmt::format("{}|{}|{}|{}|{}|{}", e.path, e.url, e.hash_format, e.hash, e.preserve,
                     optional);
}

std::vector<std::string> describe_all(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(describe(e));
  return out;
}

// An Entry whose address differs from the served meta's, so a test can tell a cached result from a
// fetched one.
Entry stored_entry() {
  Entry entry;
  entry.path = "mods/a.jar";
  entry.url = "https://old.example/a.jar";
  entry.hash_format = "sha1";
  entry.hash = "ff";
  return entry;
}

// The third field marks the file as a meta file in the served index.
PackFileSpec meta_file(std::string path, const MetaSpec& meta) {
  return PackFileSpec{std::move(path), test::meta_toml_text(meta), true};
}

// Three plain files and 30 meta files: 20 with an address, 3 server-only, 3 optional and 4
// with only a CurseForge id.
std::vector<PackFileSpec> thirty_meta_pack() {
  // options.txt sets the preserve flag (shown as "true" by describe), and "config/b c.txt" asks
  // for a sha1 digest and has a space that must be percent-encoded in its URL.
  std::vector<PackFileSpec> files = {
      {"config/a.json", "{\"a\":1}"},
      {"options.txt", "fov:70\n", false, true},
      {"config/b c.txt", "b", false, false, "sha1"},
  };
  // By i: 0-19 carry a direct address (odd ones side "both"), 20-22 are server-only without an
  // address, 23-25 are optional, and 26-29 have only a CurseForge id under mods/cf/.
  for (int i = 0; i < 30; ++i) {
    MetaSpec meta;
    meta.name = fmt::format("Mod {}", i);
    meta.filename = fmt::format("mod{}.jar", i);
    // 40 hex digits, the length of a sha1 digest; for i = 3 this is 39 zeros followed by "3".
    meta.hash = fmt::format("{:040x}", i);
    std::string path = fmt::format("mods/mod{}.pw.toml", i);
    if (i < 20) {
      meta.url = fmt::format("https://cdn.example/mods/mod{}.jar", i);
      if (i % 2 == 1) meta.side = "both";
    } else if (i < 23) {
      meta.side = "server";
    } else if (i < 26) {
      meta.url = fmt::format("https://cdn.example/opt/opt{}.jar", i);
      meta.filename = fmt::format("opt{}.jar", i);
      meta.optional = true;
      // Only mod 25 is on by default, and it has no description, so its description reads back
      // empty.
      meta.default_ = i == 25;
      if (i != 25) meta.description = fmt::format("Descripción {}", i);
    } else {
      // Ids 3907264 to 3907267; mod 26 gives 3907264, addressed as files/3907/264.
      meta.curseforge_id = 3907238 + i;
      meta.filename = fmt::format("Cf Mod {}+x.jar", i);
      path = fmt::format("mods/cf/cf{}.pw.toml", i);
    }
    PackFileSpec file = meta_file(path, meta);
    if (i == 7) file.hash_format = "sha512";  // an element naming its own kind
    files.push_back(std::move(file));
  }
  return files;
}

class ResolvePack : public ::testing::Test {
 protected:
  // Retry pauses of 1 ms keep failing fetches from slowing the suite.
  void SetUp() override {
    Config cfg = default_config();
    cfg.curseforge_files = k_curseforge;
    cfg.retry_pauses = {1ms, 1ms};
    set_config(cfg);
  }
  void TearDown() override { set_config(default_config()); }

  // Every test serves its pack below /pack, so this is the pack's root address.
  [[nodiscard]] PackSource source() const { return {PackSource::Url{server.url("/pack")}}; }
  [[nodiscard]] std::filesystem::path state_path() const { return dir.path() / "pack-state.json"; }
  // Writes a state holding only `metas`, as the cache a later fetch_pack_info reads from
  // state_path().
  void save_state(const PackInfo& info) const {
    State state;
    state.metas = info.metas;
    std::ofstream(state_path(), std::ios::binary) << pack_state_to_json(state);
  }

  test::TestServer server;
  test::TempDir dir;
};

TEST_F(ResolvePack, ResolvesEveryKindOfFile) {
  const auto files = thirty_meta_pack();
  test::serve_pack(server, "/pack", files);
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->minecraft, "1.20.1");
  EXPECT_EQ(info->fabric, "0.16.9");
  // 32 = pack.toml + index + 30 meta files; the three plain files are not requested.
  EXPECT_EQ(server.request_count(), 32u);  // pack.toml, the index, 30 meta files

  // 3 plain files plus 30 metas minus 3 server-only ones.
  ASSERT_EQ(info->files.size(), 3u + 27u);
  // Plain files first, in index order, addressed through the source.
  EXPECT_EQ(describe(info->files[0]),
            fmt::format("config/a.json|{}|sha256|{}|false|-", server.url("/pack/config/a.json"),
                        test::digest_for("sha256", "{\"a\":1}")));
  EXPECT_EQ(describe(info->files[1]),
            fmt::format("options.txt|{}|sha256|{}|true|-", server.url("/pack/options.txt"),
                        test::digest_for("sha256", "fov:70\n")));
  // The space stays in the path but becomes %20 in the address.
  EXPECT_EQ(describe(info->files[2]),
            fmt::format("config/b c.txt|{}|sha1|{}|false|-", server.url("/pack/config/b%20c.txt"),
                        test::digest_for("sha1", "b")));

  // Then the mod files, in the order of `metas`.
  std::vector<std::string> from_metas;
  for (const auto& [path, member] : info->metas) {
    if (member.second) from_metas.push_back(describe(*member.second));
  }
  // The files after the plain ones are exactly the Entries found while walking `metas`, in that
  // walk's order.
  EXPECT_EQ(describe_all({info->files.begin() + 3, info->files.end()}), from_metas);

  ASSERT_EQ(info->metas.size(), 30u);
  for (int i = 20; i < 23; ++i) {
    const auto& member = info->metas.at(fmt::format("mods/mod{}.pw.toml", i));
    // `first` is the meta file's digest as listed in the index (sha256 here); files[3 + i] skips
    // the three plain files.
    EXPECT_EQ(member.first, test::digest_for("sha256", files[3 + i].body));
    EXPECT_FALSE(member.second) << i;  // server-only: nothing to install
  }
  // The jar lands in the meta file's folder, mods/, with the listed address and sha1 digest.
  EXPECT_EQ(describe(*info->metas.at("mods/mod3.pw.toml").second),
            fmt::format("mods/mod3.jar|https://cdn.example/mods/mod3.jar|sha1|{:040x}|false|-", 3));
  // The destination keeps the raw file name in mods/cf/, while the address percent-encodes the
  // space as %20 and '+' as %2B.
  EXPECT_EQ(describe(*info->metas.at("mods/cf/cf26.pw.toml").second),
            fmt::format("mods/cf/Cf Mod 26+x.jar|https://cf.example/files/3907/264/"
                        "Cf%20Mod%2026%2Bx.jar|sha1|{:040x}|false|-",
                        26));

  // Optional mods are keyed by the Entry's path.
  ASSERT_EQ(info->optional.size(), 3u);
  // Keyed by the Entry's destination path, not by the meta file's path.
  EXPECT_EQ(info->optional.at("mods/opt23.jar").name, "Mod 23");
  EXPECT_EQ(info->optional.at("mods/opt23.jar").description, "Descripción 23");
  EXPECT_FALSE(info->optional.at("mods/opt23.jar").default_);
  EXPECT_EQ(info->optional.at("mods/opt25.jar").description, "");
  EXPECT_TRUE(info->optional.at("mods/opt25.jar").default_);
}

TEST_F(ResolvePack, UnchangedPackCostsTwoRequestsTheSecondTime) {
  test::serve_pack(server, "/pack", thirty_meta_pack());
  auto first = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(first) << first.error();
  save_state(*first);
  server.reset_counts();

  auto second = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(second) << second.error();
  // Every meta's index digest equals the stored one, so only pack.toml and the index are fetched.
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(server.request_count("/pack/pack.toml"), 1u);
  EXPECT_EQ(server.request_count("/pack/index.toml"), 1u);

  // Compares the two results as sorted lists so only their contents, not their order, must match.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(describe_all(second->files)), sorted(describe_all(first->files)));
  EXPECT_EQ(second->metas.size(), 30u);
  EXPECT_EQ(second->optional.size(), 3u);
}

TEST_F(ResolvePack, ChangedDigestRefetchesOnlyThatMetaFile) {
  auto files = thirty_meta_pack();
  test::serve_pack(server, "/pack", files);
  auto first = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(first) << first.error();
  save_state(*first);

  MetaSpec changed;
  changed.name = "Mod 5";
  changed.filename = "mod5-v2.jar";
  changed.url = "https://cdn.example/mods/mod5-v2.jar";
  // files[3 + 5] is mod5; serving the pack again also updates the index digest that lists it.
  files[3 + 5].body = test::meta_toml_text(changed);
  test::serve_pack(server, "/pack", files);
  server.reset_counts();

  auto second = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(second) << second.error();
  // pack.toml, the index and the one meta file whose digest changed.
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_EQ(server.request_count("/pack/mods/mod5.pw.toml"), 1u);
  EXPECT_EQ(second->metas.at("mods/mod5.pw.toml").second->url,
            "https://cdn.example/mods/mod5-v2.jar");
  // The cache key becomes the new body's digest.
  EXPECT_EQ(second->metas.at("mods/mod5.pw.toml").first,
            test::digest_for("sha256", files[3 + 5].body));
}

TEST_F(ResolvePack, DigestMismatchFailsAfterEveryJobRan) {
  auto files = thirty_meta_pack();
  // files[3 + 11] is mod11; 64 characters fit a sha256 digest but never match its body.
  files[3 + 11].listed_hash = std::string(64, 'a');
  test::serve_pack(server, "/pack", files, 5ms);
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "hash del pack no coincide");
  // The mismatch does not stop the other jobs: all 32 requests still happen before the error is
  // returned.
  EXPECT_EQ(server.request_count(), 32u);
  for (const auto& file : files) {
    if (file.metafile) {
      EXPECT_EQ(server.request_count("/pack/" + file.path), 1u) << file.path;
    }
  }
}

TEST_F(ResolvePack, KeepsAtMostSixteenRequestsInFlight) {
  // Slow responses keep requests overlapping, so the peak reflects how many run at once; at least
  // 2 shows they do run in parallel.
  test::serve_pack(server, "/pack", thirty_meta_pack(), 50ms);
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(info) << info.error();
  EXPECT_LE(server.peak_concurrency(), 16u);
  EXPECT_GE(server.peak_concurrency(), 2u);
}

TEST_F(ResolvePack, CachedResolutionKeepsItsStoredAddress) {
  const std::string body = test::meta_toml_text(MetaSpec{.url = "https://new.example/a.jar"});
  test::serve_pack(server, "/pack", {PackFileSpec{"mods/a.pw.toml", body, true}});
  State state;
  // The stored digest matches the served body, so the stored Entry is reused without fetching.
  state.metas["mods/a.pw.toml"] = {test::digest_for("sha256", body), stored_entry()};
  state.metas["mods/gone.pw.toml"] = {"00", std::nullopt};  // left the index: not carried over
  std::ofstream(state_path(), std::ios::binary) << pack_state_to_json(state);

  auto info = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(info) << info.error();
  // The meta file is never requested; its result comes from the state.
  EXPECT_EQ(server.request_count("/pack/mods/a.pw.toml"), 0u);
  ASSERT_EQ(info->files.size(), 1u);
  // The stored address wins over the one in the served body.
  EXPECT_EQ(info->files[0].url, "https://old.example/a.jar");
  // Only paths still in the index are kept, so "mods/gone.pw.toml" is dropped.
  EXPECT_EQ(info->metas.size(), 1u);
}

TEST_F(ResolvePack, DigestChangedOnlyInLetterCaseIsFetchedAgain) {
  const std::string body = test::meta_toml_text(MetaSpec{.url = "https://new.example/a.jar"});
  std::string upper = test::digest_for("sha256", body);
  // The index lists the upper-case form; the cache comparison is exact, so it differs from the
  // stored lower-case digest and forces a fetch.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  test::serve_pack(server, "/pack", {PackFileSpec{"mods/a.pw.toml", body, true, false, {}, upper}});
  State state;
  state.metas["mods/a.pw.toml"] = {test::digest_for("sha256", body), stored_entry()};
  std::ofstream(state_path(), std::ios::binary) << pack_state_to_json(state);

  auto info = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(info) << info.error();  // the digest test itself ignores letter case
  EXPECT_EQ(server.request_count("/pack/mods/a.pw.toml"), 1u);
  EXPECT_EQ(info->files.at(0).url, "https://new.example/a.jar");
  // The new cache key is the digest text exactly as the index lists it.
  EXPECT_EQ(info->metas.at("mods/a.pw.toml").first, upper);
}

TEST_F(ResolvePack, BrokenStateFileMeansEverythingIsFetched) {
  test::serve_pack(server, "/pack", thirty_meta_pack());
  // Text after the JSON object makes the state unreadable, which is treated as no cache.
  std::ofstream(state_path(), std::ios::binary) << "{\"metas\":{},\"installed\":{}} trailing";
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(server.request_count(), 32u);
  // The unreadable state file is left as it was; fetch_pack_info does not rewrite it.
  EXPECT_EQ(test::read_file(state_path()), "{\"metas\":{},\"installed\":{}} trailing");
}

TEST_F(ResolvePack, PlainFilesOnlyKeepIndexOrder) {
  test::serve_pack(server, "/pack", {{"z.txt", "z"}, {"a.txt", "a"}, {"m/ñ.txt", "m"}});
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(info) << info.error();
  ASSERT_EQ(info->files.size(), 3u);
  EXPECT_EQ(info->files[0].path, "z.txt");
  EXPECT_EQ(info->files[1].path, "a.txt");
  // ñ is percent-encoded byte by byte from its UTF-8 form.
  EXPECT_EQ(info->files[2].url, server.url("/pack/m/%C3%B1.txt"));
  EXPECT_TRUE(info->metas.empty());
  EXPECT_EQ(server.request_count(), 2u);  // plain files are only addressed, never fetched
}

// Missing versions in pack.toml are reported only once every meta file has been fetched, so each
// case still makes 32 requests.
TEST_F(ResolvePack, MissingVersionsFailOnlyAfterTheMetaFiles) {
  struct Case {
    const char* versions;
    const char* error;
  };
  const Case cases[] = {
      {"", "pack.toml sin versión de minecraft"},
      {"fabric = \"0.16.9\"\n", "pack.toml sin versión de minecraft"},
      {"minecraft = \"1.20.1\"\n", "pack.toml sin versión de fabric"},
  };
  for (const auto& c : cases) {
    server.reset_counts();
    // Serves the pack with this case's versions text in pack.toml; counts are reset so each case
    // counts its own requests.
    test::serve_pack(server, "/pack", thirty_meta_pack(), {}, c.versions);
    auto info = fetch_pack_info(source(), state_path());
    ASSERT_FALSE(info) << c.versions;
    // With both versions missing, the missing minecraft version is reported first.
    EXPECT_EQ(info.error(), c.error);
    EXPECT_EQ(server.request_count(), 32u) << c.versions;
  }
}

// The pack.toml digest "0000" never matches, so only kinds that are checked fail; "SHA1", "sha-1",
// "md5" and "" pass unchecked.
TEST_F(ResolvePack, IndexDigestOfUnknownKindIsNotChecked) {
  struct Case {
    const char* format;
    bool passes;
  };
  const Case cases[] = {{"md5", true},     {"SHA1", true},  {"sha-1", true},  {"", true},
                        {"sha256", false}, {"sha1", false}, {"sha512", false}};
  const std::string index = test::serve_pack(server, "/pack", {{"a.txt", "a"}});
  for (const auto& c : cases) {
    // Replaces pack.toml for each case while the index stays the same.
    server.serve("/pack/pack.toml",
                 fmt::format("[index]\nfile = \"index.toml\"\nhash-format = \"{}\"\nhash = "
                             "\"0000\"\n[versions]\nminecraft = \"1\"\nfabric = \"2\"\n",
                             c.format));
    server.reset_counts();
    auto info = fetch_pack_info(source(), state_path());
    EXPECT_EQ(info.has_value(), c.passes) << c.format;
    if (!c.passes) {
      EXPECT_EQ(info.error(), "hash del pack no coincide");
    }
    // Pass or fail, only pack.toml and the index are requested; a.txt is plain and never fetched.
    EXPECT_EQ(server.request_count(), 2u);
  }
}

TEST_F(ResolvePack, IndexTextIsCheckedAsGetTextGivesIt) {
  // The index holds an invalid UTF-8 byte: the digest of the raw bytes no longer matches the
  // text after replacement.
  const std::string index = "hash-format = \"sha256\"\n# \xff\n";
  server.serve("/pack/index.toml", index);
  // pack.toml lists the sha256 of the raw bytes, so the check fails on the text get_text returns.
  server.serve("/pack/pack.toml", test::pack_toml_text("index.toml", "sha256", index));
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "hash del pack no coincide");
}

TEST_F(ResolvePack, ReaderFailuresNameTheFile) {
  // The meta file lacks the fields its reader requires, so reading fails.
  test::serve_pack(server, "/pack", {{"mods/bad.pw.toml", "name = \"x\"\n", true}});
  auto meta = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(meta);
  EXPECT_TRUE(meta.error().starts_with("mods/bad.pw.toml: ")) << meta.error();

  // `files` must be a list of entries; a number fails the index reader.
  const std::string bad_index = "files = 3\n";
  server.serve("/pack/index.toml", bad_index);
  server.serve("/pack/pack.toml", test::pack_toml_text("index.toml", "sha256", bad_index));
  auto index = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(index);
  EXPECT_TRUE(index.error().starts_with("index.toml: ")) << index.error();

  // Unclosed table header: pack.toml itself fails to read.
  server.serve("/pack/pack.toml", "[index\n");
  auto pack = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(pack);
  EXPECT_TRUE(pack.error().starts_with("pack.toml: ")) << pack.error();
  // Counts were not reset, so 2 is the two earlier calls; the third never reached the index.
  EXPECT_EQ(server.request_count("/pack/index.toml"), 2u);  // the broken pack.toml stopped it
}

TEST_F(ResolvePack, FetchFailuresPassTheRequestTextOn) {
  auto missing = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(missing);
  // Nothing is served yet, and the error is the same text get_text gives for that address.
  EXPECT_EQ(missing.error(), get_text(server.url("/pack/pack.toml")).error());

  test::serve_pack(server, "/pack", {{"mods/a.pw.toml", "x", true}});
  // Replaces the meta file with a 404 after the index listing it is served.
  server.serve("/pack/mods/a.pw.toml", "gone", "text/plain", 404);
  auto meta = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error(), get_text(server.url("/pack/mods/a.pw.toml")).error());
}

TEST_F(ResolvePack, MetaWithoutAddressNamesItsPath) {
  test::serve_pack(server, "/pack",
                   {meta_file("mods/a.pw.toml", MetaSpec{.url = "https://x.example/a.jar"}),
                    meta_file("mods/noaddr.pw.toml", MetaSpec{})});
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_FALSE(info);
  // The first meta is fine; the one with neither an address nor a CurseForge id fails with its
  // path.
  EXPECT_EQ(info.error(), "mods/noaddr.pw.toml: sin url de descarga");
}

TEST_F(ResolvePack, TwoMetaFilesWithOneDestinationBothStay) {
  // Both meta files sit in mods/ with the same file name, so both Entries have destination
  // mods/same.jar.
  MetaSpec meta{.filename = "same.jar", .url = "https://x.example/1.jar", .optional = true};
  MetaSpec other = meta;
  other.url = "https://x.example/2.jar";
  other.name = "Other";
  test::serve_pack(server, "/pack",
                   {meta_file("mods/one.pw.toml", meta), meta_file("mods/two.pw.toml", other)});
  auto info = fetch_pack_info(source(), state_path());
  ASSERT_TRUE(info) << info.error();
  ASSERT_EQ(info->files.size(), 2u);
  EXPECT_EQ(info->files[0].path, "mods/same.jar");
  EXPECT_EQ(info->files[1].path, "mods/same.jar");
  // The optional map has one key per destination, so one of the two options is kept.
  ASSERT_EQ(info->optional.size(), 1u);
  // The later of the two in the order of `metas` wins.
  EXPECT_EQ(info->optional.at("mods/same.jar").name, info->files[1].optional->name);
}

TEST_F(ResolvePack, EventFileMapSourceUsesCompleteAddresses) {
  const std::string meta = test::meta_toml_text(MetaSpec{.url = "https://x.example/a.jar"});
  const std::vector<PackFileSpec> files = {{"mods/a.pw.toml", meta, true}, {"c d.txt", "c"}};
  const std::string index = test::index_toml_text("sha256", files);
  server.serve("/cdn/1", test::pack_toml_text("idx.toml", "sha256", index));
  server.serve("/cdn/2", index);
  server.serve("/cdn/3", meta);
  // A Files source maps each pack-relative path to a full address, used as given: the space and
  // query string are not encoded, and pack.toml names its index "idx.toml", found in the map.
  PackSource source{PackSource::Files{{{"pack.toml", server.url("/cdn/1")},
                                       {"idx.toml", server.url("/cdn/2")},
                                       {"mods/a.pw.toml", server.url("/cdn/3")},
                                       {"c d.txt", "https://cdn.example/c d.txt?x=1"}}}};
  auto info = fetch_pack_info(source, state_path());
  ASSERT_TRUE(info) << info.error();
  ASSERT_EQ(info->files.size(), 2u);
  // Plain files come first, with their mapped address exactly as given.
  EXPECT_EQ(info->files[0].url, "https://cdn.example/c d.txt?x=1");
  EXPECT_EQ(info->files[1].url, "https://x.example/a.jar");

  // Removing paths from the map shows each missing one is an error naming it.
  auto& map = std::get<PackSource::Files>(source.form).files;
  map.erase("mods/a.pw.toml");
  auto no_meta = fetch_pack_info(source, state_path());
  ASSERT_FALSE(no_meta);
  EXPECT_EQ(no_meta.error(), "mods/a.pw.toml falta en el pack del evento");
  map.erase("c d.txt");
  auto no_plain = fetch_pack_info(source, state_path());
  ASSERT_FALSE(no_plain);
  // With both paths gone the plain file is named, so plain files are looked up before meta files.
  EXPECT_EQ(no_plain.error(), "c d.txt falta en el pack del evento");
}

// ---- the rules without a server --------------------------------------------------------------

TEST(VerifyHash, ComparesKnownKindsIgnoringLetterCase) {
  const std::string sha1 = test::digest_for("sha1", "abc");
  std::string upper = sha1;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  struct Case {
    std::string format;
    std::string expected;
    bool passes;
  };
  // Only lower-case "sha1", "sha256" and "sha512" are checked; the expected digest's letter case
  // is ignored, a shorter, longer or empty one fails, and any other kind passes whatever the
  // digest.
  const Case cases[] = {
      {"sha1", sha1, true},
      {"sha1", upper, true},
      {"sha1", sha1.substr(1), false},
      {"sha1", sha1 + "0", false},
      {"sha1", "", false},
      {"sha256", test::digest_for("sha256", "abc"), true},
      {"sha256", sha1, false},
      {"sha512", test::digest_for("sha512", "abc"), true},
      {"SHA1", "nonsense", true},
      {"sha-1", "nonsense", true},
      {"md5", "nonsense", true},
      {"", "nonsense", true},
  };
  for (const auto& c : cases) {
    const auto result = verify_hash(c.format, c.expected, "abc");
    EXPECT_EQ(result.has_value(), c.passes) << c.format << " " << c.expected;
    if (!result) {
      EXPECT_EQ(result.error(), "hash del pack no coincide");
    }
  }
}

TEST(MetaDestination, FolderOfTheMetaFileAndItsFileName) {
  // The destination is the meta path's folder plus the file name; a single leading '/' yields no
  // folder, while "//a.toml" keeps "//".
  EXPECT_EQ(meta_destination("mods/extra/a.toml", "x.jar"), "mods/extra/x.jar");
  EXPECT_EQ(meta_destination("a.toml", "x.jar"), "x.jar");
  EXPECT_EQ(meta_destination("/a.toml", "x.jar"), "x.jar");
  EXPECT_EQ(meta_destination("mods/a.toml", "My Mod.jar"), "mods/My Mod.jar");
  EXPECT_EQ(meta_destination("//a.toml", "x.jar"), "//x.jar");
}

// The id splits by C++ truncating division: -1005 gives -1 and -5, -5 gives 0 and -5, INT64_MIN
// gives -9223372036854775 and -808; the file name is percent-encoded.
TEST(CurseforgeUrl, TruncatingDivisionOfTheFileId) {
  Config cfg = default_config();
  cfg.curseforge_files = k_curseforge;
  set_config(cfg);
  struct Case {
    std::int64_t id;
    const char* url;
  };
  const Case cases[] = {
      {999, "https://cf.example/files/0/999/m%20a.jar"},
      {-5, "https://cf.example/files/0/-5/m%20a.jar"},
      {-1005, "https://cf.example/files/-1/-5/m%20a.jar"},
      {0, "https://cf.example/files/0/0/m%20a.jar"},
      {1000, "https://cf.example/files/1/0/m%20a.jar"},
      {1005, "https://cf.example/files/1/5/m%20a.jar"},
      {3907238, "https://cf.example/files/3907/238/m%20a.jar"},
      {1234056, "https://cf.example/files/1234/56/m%20a.jar"},
      {INT64_MAX, "https://cf.example/files/9223372036854775/807/m%20a.jar"},
      {INT64_MIN, "https://cf.example/files/-9223372036854775/-808/m%20a.jar"},
  };
  for (const auto& c : cases) EXPECT_EQ(curseforge_url(c.id, "m a.jar"), c.url) << c.id;
  set_config(default_config());
}

TEST(ResolveMetaText, AddressAndSideRules) {
  Config cfg = default_config();
  cfg.curseforge_files = k_curseforge;
  set_config(cfg);
  const std::string download = "[download]\nhash-format = \"sha1\"\nhash = \"ab\"\n";
  struct Case {
    std::string text;
    std::string outcome;  // the Entry's url, "none", or the error
  };
  // A url in [download] wins over a file id; only an integer file-id gives a CurseForge address;
  // string or float ids, or a non-table update or curseforge, give the no-address error; side must
  // be exactly "server" for no Entry, and an empty url string is kept as given.
  const Case cases[] = {
      {"name = \"a\"\nfilename = \"a.jar\"\n[download]\nurl = \"https://u/a.jar\"\n"
       "hash-format = \"sha1\"\nhash = \"ab\"\n[update.curseforge]\nfile-id = 987\n",
       "https://u/a.jar"},
      {"name = \"a\"\nfilename = \"a.jar\"\n" + download + "[update.curseforge]\nfile-id = 987\n",
       "https://cf.example/files/0/987/a.jar"},
      {"name = \"a\"\nfilename = \"a.jar\"\n" + download +
           "[update.curseforge]\nfile-id = \"987\"\n",
       "mods/a.pw.toml: sin url de descarga"},
      {"name = \"a\"\nfilename = \"a.jar\"\n" + download + "[update.curseforge]\nfile-id = 9.5\n",
       "mods/a.pw.toml: sin url de descarga"},
      {"name = \"a\"\nfilename = \"a.jar\"\nupdate = \"x\"\n" + download,
       "mods/a.pw.toml: sin url de descarga"},
      {"name = \"a\"\nfilename = \"a.jar\"\nupdate = [1]\n" + download,
       "mods/a.pw.toml: sin url de descarga"},
      {"name = \"a\"\nfilename = \"a.jar\"\n" + download + "[update]\ncurseforge = 5\n",
       "mods/a.pw.toml: sin url de descarga"},
      {"name = \"a\"\nfilename = \"a.jar\"\nside = \"server\"\n" + download, "none"},
      {"name = \"a\"\nfilename = \"a.jar\"\nside = \"Server\"\n" + download,
       "mods/a.pw.toml: sin url de descarga"},
      {"name = \"a\"\nfilename = \"a.jar\"\nside = \"Server\"\n[download]\nurl = \"\"\n"
       "hash-format = \"sha1\"\nhash = \"ab\"\n",
       ""},
  };
  // "md5" is not a checked kind, so the digest "irrelevant" passes and each text reaches the
  // reader.
  const MetaJob job{"mods/a.pw.toml", "irrelevant", "md5"};
  for (const auto& c : cases) {
    const auto outcome = resolve_meta_text(job, c.text);
    std::string got;
    if (!outcome) {
      got = outcome.error();
    } else if (!*outcome) {
      got = "none";
    } else {
      got = (*outcome)->url;
    }
    EXPECT_EQ(got, c.outcome) << c.text;
  }
  set_config(default_config());
}

TEST(ResolveMetaText, OptionalOnlyWhenTheOptionSaysSo) {
  const std::string base =
      "name = \"Nice\"\nfilename = \"n.jar\"\n[download]\nurl = \"u\"\nhash-format = \"sha512\"\n"
      "hash = \"AB\"\n";
  // An empty hash format is not checked either.
  const MetaJob job{"n.pw.toml", "", ""};
  auto plain = resolve_meta_text(job, base);
  // No [option] table means no option at all.
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ(describe(**plain), "n.jar|u|sha512|AB|false|-");
  auto empty_option = resolve_meta_text(job, base + "[option]\n");
  ASSERT_TRUE(empty_option && *empty_option);
  EXPECT_FALSE((*empty_option)->optional);
  auto off = resolve_meta_text(job, base + "[option]\noptional = false\ndefault = true\n");
  ASSERT_TRUE(off && *off);
  EXPECT_FALSE((*off)->optional);
  auto on = resolve_meta_text(job, base + "[option]\noptional = true\n");
  ASSERT_TRUE(on && *on);
  // The option takes the meta's name, an empty description and default false when those keys are
  // absent.
  EXPECT_EQ(describe(**on), "n.jar|u|sha512|AB|false|Nice//false");
  auto bad = resolve_meta_text(job, base + "[option]\noptional = \"true\"\n");
  ASSERT_FALSE(bad);
  // A string where a boolean belongs is a read error prefixed with the meta path.
  EXPECT_TRUE(bad.error().starts_with("n.pw.toml: ")) << bad.error();
}

TEST(ResolveMetaText, DigestIsTestedBeforeReading) {
  // 40 zeros look like a sha1 digest but never match, and the failure comes before parsing, so
  // text that isn't TOML still gives the digest error.
  const MetaJob job{"m.pw.toml", std::string(40, '0'), "sha1"};
  const auto outcome = resolve_meta_text(job, "not toml at all [");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "hash del pack no coincide");
}

}  // namespace
}  // namespace vantori
