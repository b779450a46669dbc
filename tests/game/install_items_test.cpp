/*
 * Unit tests for the planning helpers behind install_game. Each add_* function reads one JSON
 * document (loader profile, version, asset index or runtime manifest) and appends download items,
 * classpath entries, links or library keys to an InstallPlan. On a bad entry it fails with a text
 * naming that entry. add_fabric_libraries fills the key set that add_version_libraries then uses
 * to drop replaced libraries, so the two run in that order. The path checks stays_below,
 * link_stays_inside and place_key, the cache path functions and unique_destinations are tested on
 * their own, including names holding NUL bytes, which printable shows as \0 in failure messages.
 */
#include "game/install_items.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "game/safe_path.hpp"
#include "net/path_key.hpp"
#include "net/write_file.hpp"
#include "support/fixtures.hpp"

namespace vantori {
namespace {

using nlohmann::json;
using namespace std::string_view_literals;
namespace fs = std::filesystem;

// Plans built against this folder only compute paths from it; where files are looked for, its
// absence makes every object count as missing.
const fs::path k_install = "/inst";

// `text` with its NUL bytes visible, for failure messages.
std::string printable(std::string_view text) {
  std::string out;
  // Each NUL becomes the two characters backslash and 0; every other byte is copied unchanged.
  for (const char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

// Only JSON unsigned integers up to the largest uint64, 18446744073709551615, give a size.
// Negatives, numbers in float form such as 1.0 and 1e3, strings, null and one past the maximum
// give none.
TEST(DownloadItem, SizeOnlyFromWholeNonNegativeNumbers) {
  const std::pair<const char*, std::optional<std::uint64_t>> sizes[] = {
      {"123", 123},
      {"0", 0},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"\"12\"", std::nullopt},
      {"null", std::nullopt},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
  };
  for (const auto& [text, expected] : sizes) {
    const DownloadItem item = download_item("u", "/p", json(), json::parse(text));
    EXPECT_EQ(item.size, expected) << text;
  }
  // A string digest is kept and marked Sha1, the url and path are stored as given, and executable
  // starts false; a non-string digest such as 5 gives no digest.
  const DownloadItem item = download_item("", "/p", json("ABC"), json());
  EXPECT_EQ(item.url, "");
  EXPECT_EQ(item.path, fs::path("/p"));
  EXPECT_EQ(item.digest, "ABC");
  EXPECT_EQ(item.digest_kind, DigestKind::Sha1);
  EXPECT_FALSE(item.executable);
  EXPECT_EQ(download_item("u", "/p", json(5), json()).digest, std::nullopt);
}

// Names become Maven-style paths: dots in the group become folders, then
// artifact/version/artifact-version[-classifier].jar. For example, g.h:art:3:natives-macos:extra
// gives g/h/art/3/art-3-natives-macos.jar, and its fifth part is dropped. An entry without url
// uses the given default base, and a url ending in "//" still gives a single slash.
TEST(FabricLibraries, PathsKeysAndAddresses) {
  const json profile = json::parse(R"({"libraries": [
    {"name": "org.example:lib:1.2"},
    {"name": "net.fabricmc:sponge-mixin:0.12.5", "url": "https://maven.example//",
     "sha1": "abc", "size": 10},
    {"name": "g.h:art:3:natives-macos:extra", "url": "https://m.example"}
  ]})");
  InstallPlan plan;
  std::set<std::string> keys;
  ASSERT_TRUE(add_fabric_libraries(profile, k_install, "https://maven.fabricmc.net/", plan, keys));
  ASSERT_EQ(plan.items.size(), 3U);
  EXPECT_EQ(plan.items[0].url, "https://maven.fabricmc.net/org/example/lib/1.2/lib-1.2.jar");
  EXPECT_EQ(plan.items[0].path, k_install / "libraries/org/example/lib/1.2/lib-1.2.jar");
  EXPECT_EQ(plan.items[0].digest, std::nullopt);
  EXPECT_EQ(plan.items[1].url,
            "https://maven.example/net/fabricmc/sponge-mixin/0.12.5/sponge-mixin-0.12.5.jar");
  EXPECT_EQ(plan.items[1].digest, "abc");
  EXPECT_EQ(plan.items[1].size, 10U);
  EXPECT_EQ(plan.items[2].url, "https://m.example/g/h/art/3/art-3-natives-macos.jar");
  EXPECT_EQ(plan.classpath.size(), 3U);
  EXPECT_EQ(plan.classpath[0], plan.items[0].path);
  // Expected keys: a three-part name keeps group and artifact, and the five-part name keeps its
  // first four parts.
  EXPECT_EQ(keys, (std::set<std::string>{"org.example:lib", "net.fabricmc:sponge-mixin",
                                         "g.h:art:3:natives-macos"}));
}

TEST(FabricLibraries, UnusableNamesAndPathsFailNamingTheEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name": "org.example:lib"})", "org.example:lib"},
      {R"({"name": "nocolon"})", "nocolon"},
      {R"({})", "\"\""},
      {R"({"name": "org:..:1"})", "org:..:1"},
      {R"({"name": "..:a:1"})", "..:a:1"},
      {R"({"name": ":a:1"})", ":a:1"},
      {R"({"name": "org:a:.."})", "org:a:.."},
      {R"({"name": "org:..\u0000:1"})", "org:..\\u0000:1"},
  };
  for (const auto& [library, named] : cases) {
    json profile = json::object();
    profile["libraries"] = json::array({json::parse(library)});
    InstallPlan plan;
    std::set<std::string> keys;
    auto added = add_fabric_libraries(profile, k_install, "https://m/", plan, keys);
    ASSERT_FALSE(added) << library;
    EXPECT_NE(added.error().find(named), std::string::npos) << added.error();
  }
}

// Three of the eight entries become items. org.example:lib:1.0 is dropped because its key is in
// the loader's set, but its natives-macos form stays. The windows rule drops w.jar and the osx
// rule keeps m.jar. Entries whose artifact has no path, that have no artifact, or that are not
// objects are skipped. A missing url becomes empty, and the classpath follows item order.
TEST(VersionLibraries, RulesFabricKeysAndMissingArtifacts) {
  const json version = json::parse(R"({"libraries": [
    {"name": "org.example:lib:1.0", "downloads": {"artifact": {"path": "org/example/lib/1.0/lib-1.0.jar", "url": "u0"}}},
    {"name": "org.example:lib:1.0:natives-macos", "downloads": {"artifact": {"path": "n.jar", "url": "u1", "sha1": "s1", "size": 5}}},
    {"name": "org.lwjgl:lwjgl:3.3.1", "rules": [{"action": "allow", "os": {"name": "windows"}}],
     "downloads": {"artifact": {"path": "w.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-macos", "rules": [{"action": "allow", "os": {"name": "osx"}}],
     "downloads": {"artifact": {"path": "m.jar"}}},
    {"name": "com.mojang:nopath:1", "downloads": {"artifact": {"url": "x"}}},
    {"name": "com.mojang:noartifact:1", "downloads": {"classifiers": {}}},
    {"name": "com.mojang:brigadier:1.1.8", "downloads": {"artifact": {"path": "b.jar", "url": "ub"}}},
    "not an object"
  ]})");
  InstallPlan plan;
  ASSERT_TRUE(add_version_libraries(version, k_install, {"org.example:lib"}, plan));
  ASSERT_EQ(plan.items.size(), 3U);
  EXPECT_EQ(plan.items[0].path, k_install / "libraries/n.jar");
  EXPECT_EQ(plan.items[0].url, "u1");
  EXPECT_EQ(plan.items[0].digest, "s1");
  EXPECT_EQ(plan.items[1].path, k_install / "libraries/m.jar");
  EXPECT_EQ(plan.items[1].url, "");
  EXPECT_EQ(plan.items[2].path, k_install / "libraries/b.jar");
  EXPECT_EQ(plan.classpath,
            (std::vector<fs::path>{plan.items[0].path, plan.items[1].path, plan.items[2].path}));
}

TEST(VersionLibraries, AFabricKeyWithFourPartsNeverMatches) {
  const json version = json::parse(R"({"libraries": [
    {"name": "g:a:v", "downloads": {"artifact": {"path": "a.jar"}}},
    {"name": "g:a", "downloads": {"artifact": {"path": "b.jar"}}},
    {"name": "g", "downloads": {"artifact": {"path": "c.jar"}}}
  ]})");
  InstallPlan plan;
  // With keys "g:a:v" and "g", only the library named "g" (c.jar) is dropped.
  ASSERT_TRUE(add_version_libraries(version, k_install, {"g:a:v", "g"}, plan));
  // "g:a:v" is never the key of a three-part name; "g:a" and "g" are keys of themselves.
  ASSERT_EQ(plan.items.size(), 2U);
  EXPECT_EQ(plan.items[0].path, k_install / "libraries/a.jar");
  EXPECT_EQ(plan.items[1].path, k_install / "libraries/b.jar");
}

// Each path that leaves libraries/ fails, naming both the library and the path, and adds nothing
// to the plan; "a/..", which ends at libraries/ itself, is refused as well.
TEST(VersionLibraries, RefusesPathsLeavingTheLibraries) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"../x", "../x"},
      {"/abs", "/abs"},
      {"a/../../b", "a/../../b"},
      {"a/..", "a/.."},
      {"lib/..\0x.jar"sv, "lib/..\\u0000x.jar"},
  };
  for (const auto& [path, shown] : cases) {
    json version = json::object();
    version["libraries"] = json::array(
        {{{"name", "evil:lib:1"}, {"downloads", {{"artifact", {{"path", std::string(path)}}}}}}});
    InstallPlan plan;
    auto added = add_version_libraries(version, k_install, {}, plan);
    ASSERT_FALSE(added) << shown;
    EXPECT_NE(added.error().find("evil:lib:1"), std::string::npos) << added.error();
    EXPECT_NE(added.error().find(shown), std::string::npos) << added.error();
    EXPECT_TRUE(plan.items.empty());
  }
}

// The client jar goes to versions/<id>/<id>.jar and is appended to the classpath last; a version
// without downloads.client still gives an item, with an empty url.
TEST(Client, LastOnTheClasspath) {
  const json version =
      json::parse(R"({"downloads": {"client": {"url": "c", "sha1": "s", "size": 7}}})");
  InstallPlan plan;
  add_client(version, k_install, "1.20.1", plan);
  ASSERT_EQ(plan.items.size(), 1U);
  EXPECT_EQ(plan.items[0].path, k_install / "versions/1.20.1/1.20.1.jar");
  EXPECT_EQ(plan.items[0].size, 7U);
  EXPECT_EQ(plan.classpath.back(), plan.items[0].path);
  InstallPlan bare;
  add_client(json::object(), k_install, "x", bare);
  EXPECT_EQ(bare.items[0].url, "");
}

// Items follow the byte order of member names, so the uppercase Z/upper.txt comes before
// icons/a.png and minecraft/sounds/b.ogg. The url and path are the base, the hash's first two
// characters as a folder, then the hash. Assets add nothing to the classpath.
TEST(AssetObjects, ByMemberNameInByteOrder) {
  const json index = json::parse(R"({"objects": {
    "minecraft/sounds/b.ogg": {"hash": "bb22222222222222222222222222222222222222", "size": 2},
    "icons/a.png": {"hash": "aa11111111111111111111111111111111111111", "size": 1},
    "Z/upper.txt": {"hash": "cc33333333333333333333333333333333333333", "size": 3}
  }})");
  InstallPlan plan;
  ASSERT_TRUE(add_asset_objects(AssetIndex::of(index), k_install, "https://res.example", plan));
  ASSERT_EQ(plan.items.size(), 3U);
  EXPECT_EQ(plan.items[0].digest, "cc33333333333333333333333333333333333333");
  EXPECT_EQ(plan.items[1].url, "https://res.example/aa/aa11111111111111111111111111111111111111");
  EXPECT_EQ(plan.items[1].path,
            k_install / "assets/objects/aa/aa11111111111111111111111111111111111111");
  EXPECT_EQ(plan.items[1].size, 1U);
  EXPECT_EQ(plan.items[2].digest, "bb22222222222222222222222222222222222222");
  EXPECT_TRUE(plan.classpath.empty());
}

// Missing, non-string or one-byte hashes fail, as do hashes that would leave the objects folder or
// that hold a NUL, each naming the member. "añb" fails because its first two bytes split the
// two-byte ñ.
TEST(AssetObjects, UnusableHashesFailNamingTheEntry) {
  const char* hashes[] = {R"({})",
                          R"({"hash": 5})",
                          R"({"hash": "a"})",
                          R"({"hash": "añb"})",
                          R"({"hash": "../../etc"})",
                          R"({"hash": "/abs/x"})",
                          R"({"hash": "ab/../../x"})",
                          R"({"hash": "abc\u0000/x"})"};
  for (const char* object : hashes) {
    json index = json::object();
    index["objects"]["some/asset.png"] = json::parse(object);
    InstallPlan plan;
    auto added = add_asset_objects(AssetIndex::of(index), k_install, "https://r", plan);
    ASSERT_FALSE(added) << object;
    EXPECT_NE(added.error().find("some/asset.png"), std::string::npos) << added.error();
  }
  // Two bytes are enough, and a two-byte character in the first two bytes is whole.
  json index = json::object();
  index["objects"]["x"] = json::parse(R"({"hash": "ñ"})");
  index["objects"]["y"] = json::parse(R"({"hash": "ab"})");
  InstallPlan plan;
  EXPECT_TRUE(add_asset_objects(AssetIndex::of(index), k_install, "https://r", plan));
  EXPECT_EQ(plan.items.size(), 2U);
}

TEST(AssetObjects, PresentFilesOfTheRightLengthMakeNoItem) {
  test::TempDir dir;
  const fs::path install = dir.path();
  // Writes `length` bytes at assets/objects/<first two characters>/<hash>, the layout where
  // add_asset_objects looks for present files.
  const auto place = [&](const std::string& hash, std::size_t length) {
    ASSERT_TRUE(write_file(install / "assets/objects" / hash.substr(0, 2) / hash,
                           std::string(length, 'x')));
  };
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c'), d(40, 'd'), e(40, 'e');
  place(a, 1);  // right length: trusted
  place(b, 5);  // wrong length: fetched again
  place(c, 7);  // no size given: trusted
  place(d, 1);  // listed twice: the first object's size decides
  // Traced: "1" (a) is present at size 1 and skipped; "2" (b) has 5 bytes against size 2 and is
  // fetched; "3" (c) has no size and is skipped; "4"/"5" (d) are decided by size 1 from "4" and
  // skipped; "6"/"7" (e) are missing and give one item with size 1 from "6". That leaves two
  // items, b then e.
  const json index = json::parse(fmt::format(
      R"({{"objects": {{"1": {{"hash": "{}", "size": 1}}, "2": {{"hash": "{}", "size": 2}},
          "3": {{"hash": "{}"}}, "4": {{"hash": "{}", "size": 1}}, "5": {{"hash": "{}", "size": 9}},
          "6": {{"hash": "{}", "size": 1}}, "7": {{"hash": "{}", "size": 3}}}}}})",
      a, b, c, d, d, e, e));
  InstallPlan plan;
  ASSERT_TRUE(add_asset_objects(AssetIndex::of(index), install, "https://r", plan));
  ASSERT_EQ(plan.items.size(), 2U);
  EXPECT_EQ(plan.items[0].path, install / "assets/objects/bb" / b);
  EXPECT_EQ(plan.items[0].size, 2U);
  EXPECT_EQ(plan.items[1].url, "https://r/ee/" + e);  // missing: the first of its two names
  EXPECT_EQ(plan.items[1].size, 1U);

  // Without the objects folder everything is fetched, once per hash.
  InstallPlan fresh;
  // With no files at all, the seven members give one item per distinct hash: a, b, c, d, e.
  ASSERT_TRUE(add_asset_objects(AssetIndex::of(index), install / "none", "https://r", fresh));
  EXPECT_EQ(fresh.items.size(), 5U);
}

// Thousands of objects are looked up by several threads; the result is the same as one by one.
TEST(AssetObjects, ManyPresentObjectsAreSkippedAlike) {
  test::TempDir dir;
  const fs::path install = dir.path();
  constexpr std::size_t k_objects = 5000;
  json index = json::object();
  std::vector<std::string> expected;  // destinations of the items, by member name
  for (std::size_t i = 0; i < k_objects; ++i) {
    // Forty hex digits with leading zeros: i = 1 gives 36 zeros then 1eef, so all 5000 objects
    // share the folder 00.
    const std::string hash = fmt::format("{:040x}", i * 7919);
    const std::string name = fmt::format("n{:05}", i);
    index["objects"][name] = {{"hash", hash}, {"size", 4}};
    const fs::path file = install / "assets/objects" / hash.substr(0, 2) / hash;
    if (i % 3 == 0) continue;  // missing
    ASSERT_TRUE(write_file(file, std::string(i % 5 == 0 ? 3 : 4, 'x')));
    if (i % 5 == 0) expected.push_back(file.string());  // another length
  }
  for (std::size_t i = 0; i < k_objects; i += 3) {
    const std::string hash = fmt::format("{:040x}", i * 7919);
    expected.push_back((install / "assets/objects" / hash.substr(0, 2) / hash).string());
  }
  // Both lists are sorted, so only the set of destinations is compared, not the order the lookups
  // produce.
  std::ranges::sort(expected);
  InstallPlan plan;
  ASSERT_TRUE(add_asset_objects(AssetIndex::of(index), install, "https://r", plan));
  std::vector<std::string> got;
  for (const auto& item : plan.items) got.push_back(item.path.string());
  std::ranges::sort(got);
  EXPECT_EQ(got, expected);
}

// A version without javaVersion.component falls back to java-runtime-delta. The list is read under
// mac-os only, and the first entry's manifest url is taken. An empty array, an entry without url,
// a non-array value or an absent component each give the same text, and a list that is not an
// object also fails.
TEST(Runtime, ComponentAndManifestAddress) {
  EXPECT_EQ(runtime_component(json::object()), "java-runtime-delta");
  EXPECT_EQ(runtime_component(json::parse(R"({"javaVersion": {"component": "jre-legacy"}})")),
            "jre-legacy");
  const json list = json::parse(R"({
    "linux": {"java-runtime-gamma": [{"manifest": {"url": "linux-url"}}]},
    "mac-os": {"java-runtime-gamma": [{"manifest": {"url": "mac-url"}}, {"manifest": {"url": "2"}}],
               "empty": [], "nourl": [{"manifest": {}}], "notarray": {}}})");
  EXPECT_EQ(runtime_manifest_url(list, "java-runtime-gamma"), "mac-url");
  for (const char* component : {"empty", "nourl", "notarray", "java-runtime-delta"}) {
    auto url = runtime_manifest_url(list, component);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error(), std::string("No hay Java ") + component + " para mac-os");
  }
  EXPECT_FALSE(runtime_manifest_url(json::array(), "x"));
}

// Only file and link entries count. The file uses its raw download and ignores lzma, and it is
// executable only for a boolean true, so "yes" gives false. Folders and untyped entries add
// nothing. Link targets stay as given, relative to the link, and runtime_java names
// jre.bundle/Contents/Home/bin/java under the runtime folder.
TEST(Runtime, FilesLinksAndFolders) {
  const json manifest = json::parse(R"({"files": {
    "jre.bundle/Contents/Home/bin/java": {"type": "file", "executable": true,
      "downloads": {"raw": {"url": "j", "sha1": "s", "size": 3},
                    "lzma": {"url": "jl", "sha1": "t", "size": 1}}},
    "jre.bundle/Contents/Home/bin": {"type": "directory"},
    "jre.bundle/Contents/Home/lib/libjli.dylib": {"type": "link", "target": "jli/libjli.dylib"},
    "jre.bundle/Contents/MacOS/libjli.dylib": {"type": "link", "target": "../Home/lib/jli/libjli.dylib"},
    "legal/README": {"type": "file", "executable": "yes", "downloads": {}},
    "notype": {}
  }})");
  const fs::path runtime = k_install / "runtime/java-runtime-gamma";
  InstallPlan plan;
  ASSERT_TRUE(add_runtime_files(manifest, runtime, plan));
  ASSERT_EQ(plan.items.size(), 2U);
  EXPECT_EQ(plan.items[0].path, runtime / "jre.bundle/Contents/Home/bin/java");
  EXPECT_EQ(plan.items[0].url, "j");
  EXPECT_EQ(plan.items[0].digest, "s");
  EXPECT_TRUE(plan.items[0].executable);
  EXPECT_EQ(plan.items[1].path, runtime / "legal/README");
  EXPECT_EQ(plan.items[1].url, "");
  EXPECT_FALSE(plan.items[1].executable);
  ASSERT_EQ(plan.links.size(), 2U);
  EXPECT_EQ(plan.links[0].link, runtime / "jre.bundle/Contents/Home/lib/libjli.dylib");
  EXPECT_EQ(plan.links[0].target, "jli/libjli.dylib");
  EXPECT_EQ(plan.links[1].target, "../Home/lib/jli/libjli.dylib");
  EXPECT_EQ(runtime_java(runtime), runtime / "jre.bundle/Contents/Home/bin/java");
}

// Refused, naming the key: keys that leave the runtime folder, absolute targets, and targets that
// climb out from the link's folder. A NUL in a key or target is refused too. So is "top/", read as
// the link top in the runtime root, whose "../x" leaves it.
TEST(Runtime, RefusesKeysAndLinksLeavingTheRuntime) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"../x": {"type": "file"}})", "../x"},
      {R"({"/abs": {"type": "file"}})", "/abs"},
      {R"({"a/../../x": {"type": "link", "target": "y"}})", "a/../../x"},
      {R"({"bin/escape": {"type": "link", "target": "../../outside"}})", "bin/escape"},
      {R"({"bin/escape": {"type": "link", "target": "/etc"}})", "bin/escape"},
      {R"({"lib/..\u0000x": {"type": "file"}})", "lib/..\\u0000x"},
      {R"({"top": {"type": "link", "target": "..\u0000/x"}})", "top"},
      {R"({"top/": {"type": "link", "target": "../x"}})", "top/"},
      // Two names that the system reads as one file.
      {R"({"bin/java\u0000a": {"type": "file"}, "bin/java\u0000b": {"type": "file"}})",
       "bin/java\\u0000a"},
  };
  for (const auto& [files, named] : cases) {
    json manifest = json::object();
    manifest["files"] = json::parse(files);
    InstallPlan plan;
    auto added = add_runtime_files(manifest, "/r", plan);
    ASSERT_FALSE(added) << files;
    EXPECT_NE(added.error().find(named), std::string::npos) << added.error();
  }
  // A folder entry is never used, so its key does not matter.
  json manifest = json::object();
  manifest["files"]["../dir"] = {{"type", "directory"}};
  InstallPlan plan;
  EXPECT_TRUE(add_runtime_files(manifest, "/r", plan));
}

// Each cache path is the install folder plus a fixed layout, e.g.
// versions/fabric-1.20.1-0.14.22.json. A version, loader, index or component that would leave its
// folder fails, and the error repeats the bad value.
TEST(CachePaths, RefuseVersionsThatLeaveTheirFolder) {
  EXPECT_EQ(*version_document_path(k_install, "1.20.1"), k_install / "versions/1.20.1/1.20.1.json");
  EXPECT_EQ(*fabric_profile_path(k_install, "1.20.1", "0.14.22"),
            k_install / "versions/fabric-1.20.1-0.14.22.json");
  EXPECT_EQ(*asset_index_path(k_install, "5"), k_install / "assets/indexes/5.json");
  EXPECT_EQ(*runtime_folder(k_install, "jre-legacy"), k_install / "runtime/jre-legacy");
  EXPECT_FALSE(version_document_path(k_install, ".."));
  // An empty version is looked up like any other (and is then not found).
  EXPECT_EQ(*version_document_path(k_install, ""), k_install / "versions/.json");
  EXPECT_FALSE(fabric_profile_path(k_install, "x/../..", "1"));
  EXPECT_FALSE(asset_index_path(k_install, "../../x"));
  EXPECT_FALSE(runtime_folder(k_install, "/abs"));
  EXPECT_FALSE(runtime_folder(k_install, ".."));
  EXPECT_NE(version_document_path(k_install, "..").error().find(".."), std::string::npos);
}

// Destinations are compared in lexical form, so /x//1, /x/./2 and //x/././3 repeat /x/1, /x/2 and
// /x/3 and are dropped. /x/1.part and the relative x/1 are other places. Survivors keep their
// order of first appearance.
TEST(UniqueDestinations, KeepsTheFirstItemOfEachPlaceHoweverItIsSpelt) {
  std::vector<DownloadItem> items = {download_item("a", "/x/1", json(), json()),
                                     download_item("b", "/x/2", json(), json()),
                                     download_item("c", "/x/1", json(), json()),
                                     download_item("d", "/x/3", json(), json()),
                                     download_item("e", "/x//1", json(), json()),
                                     download_item("f", "/x/./2", json(), json()),
                                     download_item("g", "//x/././3", json(), json()),
                                     download_item("h", "/x/1.part", json(), json()),
                                     download_item("i", "x/1", json(), json())};
  const auto unique = unique_destinations(std::move(items));
  std::vector<std::string> kept;
  for (const auto& item : unique) kept.push_back(item.url);
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "b", "d", "h", "i"}));
}

// Accepted paths are relative, have no ".." part and no NUL. a/b/../c is refused even though it
// ends below, while names like ..a/b.. that only contain dots, and the empty path, are accepted.
TEST(SafePath, StaysBelow) {
  const std::pair<std::string_view, bool> cases[] = {
      {"a/b/c", true},
      {"a/./b", true},
      {"..a/b..", true},
      {"a/b/", true},
      {"", true},
      {"../x", false},
      {"/abs", false},
      {"a/b/../c", false},
      {"a/..", false},
      // Every system call ends the name at the NUL: "lib/.." and "a".
      {"lib/..\0x"sv, false},
      {"a\0"sv, false},
      {"\0"sv, false},
      {"a/b\0c/d"sv, false},
  };
  for (const auto& [path, below] : cases) {
    // std::string(path) keeps the NUL bytes of the sv literals, and printable shows them if a case
    // fails.
    EXPECT_EQ(stays_below(std::string(path)), below) << printable(path);
  }
}

// Targets resolve from the link's folder, and reaching the root itself counts as inside. For a/b,
// ".." ends at the root (inside), while "../.." and "x/../../.." go one above it. A trailing "/"
// or "." on the link still places it in a, so "../../x" leaves.
TEST(SafePath, LinkTargets) {
  struct Case {
    std::string_view link;
    std::string_view target;
    bool inside;
  };
  const Case cases[] = {
      {"lib/amd64/server/libjsig.so", "../libjsig.so", true},
      {"man/ja", "ja_JP.UTF-8", true},
      {"a/b", "..", true},
      {"a/b", "../..", false},
      {"top", "../x", false},
      {"a/b", "/bin/sh", false},
      {"a/b", "", true},
      {"a/b", "./../.", true},
      {"a/b", "x/../../..", false},
      // A trailing "/" or "." names the same link "b" in "a", one folder down.
      {"a/b/", "../../x", false},
      {"a/b//", "../../x", false},
      {"a/b/.", "../../x", false},
      {"a/./b", "../../x", false},
      {"a/b/", "..", true},
      {"top/", "../x", false},
      // The system would make the link "..".
      {"top", "..\0/x"sv, false},
      {"a/b", "c\0"sv, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_stays_inside(std::string(c.link), c.target), c.inside)
        << printable(c.link) << " -> " << printable(c.target);
  }
}

TEST(SafePath, PlaceKeyIsTheLexicalFormOfAPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"mods/a.jar", "mods/a.jar"},
      {"mods/./a.jar", "mods/a.jar"},
      {"mods//a.jar", "mods/a.jar"},
      {"./mods/a.jar", "mods/a.jar"},
      {".//mods/././/a.jar", "mods/a.jar"},
      {"a.jar", "a.jar"},
      {"mods/", "mods/"},
      {"mods/.", "mods/"},
      {"mods//", "mods/"},
      {".", "."},
      {"./", "."},
      {"", ""},
      {"..a/b..", "..a/b.."},
      {"mods/.a.jar", "mods/.a.jar"},
      {"/x//./y", "/x/y"},
      {"/x/./", "/x/"},
      {"/", "/"},
      {"/.", "/"},
      {"///x", "/x"},
  };
  // Each key must equal lexically_normal().native() of the same input. Dot parts and repeated
  // slashes vanish, and a trailing slash survives, so mods/. becomes mods/. "./" becomes "." and
  // the empty path stays empty.
  for (const auto& [path, key] : cases) {
    EXPECT_EQ(place_key(path), key) << path;
    EXPECT_EQ(place_key(path), std::filesystem::path(path).lexically_normal().native()) << path;
  }
}

}  // namespace
}  // namespace vantori
