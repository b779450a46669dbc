// The rules, argument expansion and item building over published version documents, Fabric
// profiles, an asset index and Java runtime documents.
#include <algorithm>

#include <gtest/gtest.h>

#include "game/install_items.hpp"
#include "game/launch_options.hpp"
#include "game/launch_vars.hpp"
#include "game/rules.hpp"
#include "net/json_document.hpp"
#include "support/fixtures.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::fixtures_dir;

// Install root that every expected path and argument is built from, so "/inst/natives" and
// "/inst/libraries/a.jar" below follow from it.
const fs::path k_install = "/inst";

// Reads a document under the fixtures folder and parses it with nlohmann, which throws on
// malformed JSON instead of returning an error.
json fixture(const std::string& relative) {
  return json::parse(test::read_file(fixtures_dir() / relative));
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Mirrors how libraries are filtered: an entry without "rules" is always kept, and any other entry
// is kept only if rules_allow passes it. No Windows or Linux natives may remain, and the macOS
// natives, the macOS-only bridge and a plain library all must.
TEST(RealDocuments, OnlyMacOsLibrariesOfTheVersionSurvive) {
  VANTORI_REQUIRE_FIXTURES();
  const json version = fixture("game/1.20.1.json");
  std::vector<std::string> kept;
  for (const auto& library : version["libraries"]) {
    if (!library.contains("rules") || rules_allow(library["rules"])) {
      kept.push_back(library["name"].get<std::string>());
    }
  }
  for (const auto& name : kept) {
    EXPECT_FALSE(contains(name, "natives-windows")) << name;
    EXPECT_FALSE(contains(name, "natives-linux")) << name;
    EXPECT_FALSE(contains(name, ":linux-")) << name;
  }
  EXPECT_NE(std::ranges::find(kept, "org.lwjgl:lwjgl:3.3.1:natives-macos"), kept.end());
  EXPECT_NE(std::ranges::find(kept, "ca.weblite:java-objc-bridge:1.1"), kept.end());
  EXPECT_NE(std::ranges::find(kept, "com.mojang:brigadier:1.1.8"), kept.end());
}

// Expands the version's own jvm and game argument lists, with only the Fabric profile and a
// one-jar classpath filled in, for user "Alex" and game folder "/g".
TEST(RealDocuments, ArgumentsExpandForMacOsWithoutFeatures) {
  VANTORI_REQUIRE_FIXTURES();
  InstallResult install;
  install.version = fixture("game/1.20.1.json");
  install.profile = fixture("game/fabric-loader-0.14.22-1.20.1.json");
  install.classpath = {k_install / "libraries/a.jar"};
  const LaunchVars vars = make_launch_vars(install, OfflineAccount{"Alex"}, k_install, "/g");

  const auto jvm = expand_arguments(install.version["arguments"]["jvm"], vars);
  // Present only because the rule-gated macOS option passes on this system.
  EXPECT_NE(std::ranges::find(jvm, "-XstartOnFirstThread"), jvm.end());
  EXPECT_NE(std::ranges::find(jvm, "-Djava.library.path=/inst/natives"), jvm.end());
  EXPECT_NE(std::ranges::find(jvm, "-Dminecraft.launcher.brand=VantoriLauncher"), jvm.end());
  EXPECT_NE(std::ranges::find(jvm, "/inst/libraries/a.jar"), jvm.end());
  for (const auto& argument : jvm) {
    EXPECT_FALSE(contains(argument, "javaw.exe")) << argument;  // the Windows-only option
    EXPECT_FALSE(contains(argument, "-Xss1M")) << argument;     // the x86-only option
  }

  // No "${" left in any argument means every placeholder found a value; "--demo" and
  // "--quickPlayMultiplayer" sit behind feature rules and must not appear without features.
  const auto game = expand_arguments(install.version["arguments"]["game"], vars);
  EXPECT_NE(std::ranges::find(game, "--username"), game.end());
  EXPECT_NE(std::ranges::find(game, "Alex"), game.end());
  EXPECT_NE(std::ranges::find(game, "5"), game.end());  // the asset index name
  for (const auto& argument : game) {
    EXPECT_FALSE(contains(argument, "${")) << argument;
    EXPECT_NE(argument, "--demo");
    EXPECT_NE(argument, "--quickPlayMultiplayer");
  }
  // The version knows quick play, so a server is joined that way.
  EXPECT_EQ(server_arguments(install.version["arguments"]["game"], "mc.example.org:25570"),
            (std::vector<std::string>{"--quickPlayMultiplayer", "mc.example.org:25570"}));

  // The full command with 4096 MB of memory must start the Fabric profile's main class in place of
  // the version's own.
  auto all = java_arguments(install, vars, LaunchCommand{memory_options(4096), {}, ""});
  ASSERT_TRUE(all) << all.error();
  EXPECT_NE(std::ranges::find(*all, "net.fabricmc.loader.impl.launch.knot.KnotClient"), all->end());
  EXPECT_EQ(std::ranges::find(*all, "net.minecraft.client.main.Main"), all->end());
}

// Runs the same checks for two Fabric profiles against one version document, so each loop
// iteration starts from an empty plan and key set.
TEST(RealDocuments, LibraryItemsOfVersionAndFabricProfiles) {
  VANTORI_REQUIRE_FIXTURES();
  const json version = fixture("game/1.20.1.json");
  for (const char* profile_name :
       {"game/fabric-loader-0.14.22-1.20.1.json", "game/fabric-loader-0.16.9-1.21.1.json"}) {
    const json profile = fixture(profile_name);
    InstallPlan plan;
    std::set<std::string> keys;
    ASSERT_TRUE(
        add_fabric_libraries(profile, k_install, "https://maven.fabricmc.net/", plan, keys));
    // Fabric items come first in the plan, so this count splits Fabric items from version items
    // for the two loops below.
    const std::size_t fabric = plan.items.size();
    EXPECT_EQ(fabric, profile["libraries"].size()) << profile_name;
    // Keys are group and artifact without a version, as this entry shows.
    EXPECT_TRUE(keys.contains("org.ow2.asm:asm")) << profile_name;
    for (std::size_t i = 0; i < fabric; ++i) {
      const auto& item = plan.items[i];
      EXPECT_TRUE(item.url.starts_with("https://maven.fabricmc.net/")) << item.url;
      EXPECT_FALSE(contains(item.url, "net//")) << item.url;
      EXPECT_TRUE(item.path.string().starts_with("/inst/libraries/")) << item.path;
      EXPECT_EQ(item.path.extension(), ".jar");
    }
    ASSERT_TRUE(add_version_libraries(version, k_install, keys, plan));
    add_client(version, k_install, "1.20.1", plan);
    // Every planned item, the client jar included, is also a classpath entry.
    EXPECT_EQ(plan.classpath.size(), plan.items.size());
    for (std::size_t i = fabric; i < plan.items.size(); ++i) {
      const auto& item = plan.items[i];
      const std::string path = item.path.string();
      EXPECT_FALSE(contains(path, "windows")) << path;
      EXPECT_FALSE(contains(path, "linux")) << path;
      ASSERT_TRUE(item.digest.has_value()) << path;
      // A SHA-1 digest in hex is 40 characters long.
      EXPECT_EQ(item.digest->size(), 40U) << path;
      EXPECT_TRUE(item.size.has_value()) << path;
      EXPECT_TRUE(item.url.starts_with("https://")) << item.url;
    }
    // add_client appends last, so the final item is the client jar with the version's own client
    // digest.
    EXPECT_EQ(plan.items.back().path, k_install / "versions/1.20.1/1.20.1.jar");
    EXPECT_EQ(plan.items.back().digest, version["downloads"]["client"]["sha1"]);
  }
}

// Asset objects are stored by hash: 3583 names but only 3560 distinct hashes, so names that share
// a hash give a single download.
TEST(RealDocuments, AssetIndexItems) {
  VANTORI_REQUIRE_FIXTURES();
  const json index = fixture("assets/index-5.json");
  InstallPlan plan;
  ASSERT_TRUE(add_asset_objects(AssetIndex::of(index), k_install,
                                "https://resources.download.minecraft.net", plan));
  EXPECT_EQ(index["objects"].size(), 3583U);
  // 23 objects stand under two names: one download each.
  EXPECT_EQ(plan.items.size(), 3583U - 23U);
  for (const auto& item : plan.items) {
    ASSERT_TRUE(item.digest);
    const std::string& hash = *item.digest;
    EXPECT_EQ(item.url,
              "https://resources.download.minecraft.net/" + hash.substr(0, 2) + "/" + hash);
    EXPECT_EQ(item.path, k_install / "assets/objects" / hash.substr(0, 2) / hash);
    EXPECT_TRUE(item.size);
  }
  // No two items may write the same file.
  EXPECT_EQ(unique_destinations(plan.items).size(), plan.items.size());
}

TEST(RealDocuments, RuntimeListAndManifest) {
  VANTORI_REQUIRE_FIXTURES();
  const json list = fixture("runtime/all.json");
  // A known component resolves to its manifest URL inside the runtime list.
  EXPECT_EQ(runtime_manifest_url(list, "java-runtime-alpha"),
            "https://launchermeta.mojang.com/v1/packages/"
            "5a480fde2214534ab0b51ae78c70455ffd7c0e6a/manifest.json");
  // An unknown component, or one missing for this platform, yields an error text naming the
  // component and "mac-os".
  EXPECT_EQ(runtime_manifest_url(list, "minecraft-java-exe").error(),
            "No hay Java minecraft-java-exe para mac-os");
  // This older list predates the component that 1.20.1 asks for.
  EXPECT_EQ(runtime_manifest_url(list, runtime_component(fixture("game/1.20.1.json"))).error(),
            "No hay Java java-runtime-gamma para mac-os");

  // Manifest for one runtime: 300 files to download and 3 links to create under the given folder.
  const json manifest = fixture("runtime/manifest-1.8.0_202-x64.json");
  InstallPlan plan;
  ASSERT_TRUE(add_runtime_files(manifest, k_install / "runtime/jre-legacy", plan));
  EXPECT_EQ(plan.items.size(), 300U);
  EXPECT_EQ(plan.links.size(), 3U);
  const auto java = std::ranges::find_if(
      plan.items, [](const DownloadItem& item) { return item.path.filename() == "java"; });
  ASSERT_NE(java, plan.items.end());
  // The launcher binary must be marked executable after download.
  EXPECT_TRUE(java->executable);
  // Items come out sorted by their path text, which keeps the plan order stable.
  EXPECT_TRUE(std::ranges::is_sorted(plan.items, {},
                                     [](const DownloadItem& item) { return item.path.string(); }));
  for (const auto& item : plan.items) {
    EXPECT_TRUE(item.url.starts_with("https://launcher.mojang.com/")) << item.url;
    // Each file must use its plain download, not an "lzma" variant.
    EXPECT_FALSE(contains(item.url, "lzma")) << item.url;
    EXPECT_TRUE(item.digest);
  }
}

// Depth of nested arrays and objects: a scalar is 0, [] is 1, [[1]] is 2, and {"a": [1]} is 2.
std::size_t nesting(const json& value) {
  std::size_t deepest = 0;
  if (value.is_structured())
    for (const auto& inner : value) deepest = std::max(deepest, nesting(inner));
  return value.is_structured() ? deepest + 1 : 0;
}

// Each fixture read through parse_json_document must equal the nlohmann parse and nest at most 10
// levels deep.
TEST(RealDocuments, EveryDocumentReadsFarWithinTheNestingLimit) {
  VANTORI_REQUIRE_FIXTURES();
  for (const char* relative : {"game/1.20.1.json", "game/fabric-loader-0.14.22-1.20.1.json",
                               "game/fabric-loader-0.16.9-1.21.1.json", "assets/index-5.json",
                               "runtime/all.json", "runtime/manifest-1.8.0_202-x64.json"}) {
    const auto read = parse_json_document(test::read_file(fixtures_dir() / relative));
    ASSERT_TRUE(read) << relative << ": " << read.error();
    EXPECT_EQ(*read, fixture(relative)) << relative;
    EXPECT_LE(nesting(*read), 10U) << relative;
  }
}

}  // namespace
}  // namespace vantori
