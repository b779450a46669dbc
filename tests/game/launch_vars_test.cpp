/*
 * Checks how launch values are built from an install and an account, and how they are then put
 * into argument templates. sample_vars fills a LaunchVars by hand for the table-driven cases of
 * substitute_placeholders and expand_arguments. The make_launch_vars tests start instead from an
 * InstallResult and an offline or Microsoft account. The substitution cases pin down several
 * rules: each placeholder is replaced once, scanning left to right; every value goes in as plain
 * text; and neither values nor the version document's id can bring in further placeholders.
 * offline_uuid is compared with a separate MD5 computation through OpenSSL.
 */
#include "game/launch_vars.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

#include <gtest/gtest.h>

namespace vantori {
namespace {

using nlohmann::json;

// Gives each field a short, distinct text so every expected string in the tables can be traced to
// one field. The version document holds only an asset index id of "5", which is what
// ${assets_index_name} yields.
LaunchVars sample_vars() {
  LaunchVars vars;
  vars.natives_directory = "/i/natives";
  vars.classpath = "/i/libraries/a.jar:/i/versions/1.20.1/1.20.1.jar";
  vars.install_folder = "/i";
  vars.game_directory = "/i/game";
  vars.version_name = "1.20.1";
  vars.player_name = "Steve";
  vars.version = json::parse(R"({"assetIndex": {"id": "5"}})");
  vars.uuid = "0123456789abcdef0123456789abcdef";
  vars.access_token = "tok";
  vars.user_type = "msa";
  return vars;
}

struct SubstituteCase {
  const char* text;
  const char* expected;
};

// Each row pairs a template with the text expected for sample_vars. ${library_directory} and
// ${assets_root} have no field of their own; the rows show them built from install_folder "/i" as
// "/i/libraries" and "/i/assets". Names match exactly, including case, spaces and the closing
// brace. Unknown names stay as written, and a "$" just before a placeholder is kept.
const SubstituteCase k_substitutions[] = {
    {"${natives_directory}", "/i/natives"},
    {"-Djava.library.path=${natives_directory}", "-Djava.library.path=/i/natives"},
    {"${launcher_name}", "VantoriLauncher"},
    {"${launcher_version}", "0.0.3"},
    {"${classpath_separator}", ":"},
    {"${classpath}", "/i/libraries/a.jar:/i/versions/1.20.1/1.20.1.jar"},
    {"${library_directory}", "/i/libraries"},
    {"${version_name}", "1.20.1"},
    {"${auth_player_name}", "Steve"},
    {"${game_directory}", "/i/game"},
    {"${assets_root}", "/i/assets"},
    {"${assets_index_name}", "5"},
    {"${auth_uuid}", "0123456789abcdef0123456789abcdef"},
    {"${auth_access_token}", "tok"},
    {"${clientid}", ""},
    {"${auth_xuid}", ""},
    {"${user_type}", "msa"},
    {"${version_type}", "release"},
    {"${launcher_name} ${unknown_thing}", "VantoriLauncher ${unknown_thing}"},
    {"${auth_session}", "${auth_session}"},
    {"${user_properties}", "${user_properties}"},
    {"${a}${version_type}${version_type}", "${a}releaserelease"},
    {"no placeholder", "no placeholder"},
    {"", ""},
    {"${launcher_name", "${launcher_name"},
    {"$${launcher_name}", "$VantoriLauncher"},
    {"${${launcher_name}}", "${VantoriLauncher}"},
    {"${}${", "${}${"},
    {"${launcher_name}${version_name}}", "VantoriLauncher1.20.1}"},
    // The text that the empty value joins is not read again.
    {"${${clientid}version_type}", "${version_type}"},
    {"${Launcher_name}", "${Launcher_name}"},
    {"${launcher_name }", "${launcher_name }"},
};

TEST(SubstitutePlaceholders, ReplacesEveryKnownPlaceholderAndKeepsOthers) {
  const LaunchVars vars = sample_vars();
  for (const auto& c : k_substitutions) {
    // Streams the template with each failure so the failing row is named.
    EXPECT_EQ(substitute_placeholders(c.text, vars), c.expected) << c.text;
  }
}

TEST(SubstitutePlaceholders, ValuesGoInAsTheyAre) {
  LaunchVars vars = sample_vars();
  // A value holding another placeholder, earlier or later in the table, keeps it as text.
  vars.natives_directory = "/x/${auth_player_name}";
  EXPECT_EQ(substitute_placeholders("${natives_directory}", vars), "/x/${auth_player_name}");
  vars.player_name = "${classpath}";
  EXPECT_EQ(substitute_placeholders("${auth_player_name}", vars), "${classpath}");
  // A value holding its own placeholder is not replaced again.
  vars.player_name = "${auth_player_name}";
  EXPECT_EQ(substitute_placeholders("${auth_player_name}!", vars), "${auth_player_name}!");
  // Nor one that completes a placeholder with the text after it.
  vars.player_name = "${version";
  // The inserted "${version" and the following "_type}" spell ${version_type} only in the output,
  // which the scan has already passed, so "release" never appears.
  EXPECT_EQ(substitute_placeholders("${auth_player_name}_type}", vars), "${version_type}");
}

// The version document's "id" is the server's text, never a template.
TEST(SubstitutePlaceholders, DocumentIdBringsNoOtherValue) {
  InstallResult install;
  install.version = json::parse(R"({"id": "${auth_access_token} ${auth_uuid}",
                                    "assetIndex": {"id": "${auth_access_token}"}})");
  const MicrosoftAccount ms{"Steve", "uuid-as-stored", "secret-token", "refresh", 1};
  // make_launch_vars copies the document's id into version_name, and assetIndex.id is what
  // ${assets_index_name} gives. Both hold placeholder text here, and the expected arguments return
  // that text unchanged, also inside "x...x" in an object's value list.
  const LaunchVars vars = make_launch_vars(install, ms, "/i", "/g");
  const auto arguments = expand_arguments(
      json::parse(R"(["--version", "${version_name}", "--assetIndex", "${assets_index_name}",
                      {"value": ["x${version_name}x"]}])"),
      vars);
  const std::vector<std::string> expected{"--version", "${auth_access_token} ${auth_uuid}",
                                          "--assetIndex", "${auth_access_token}",
                                          "x${auth_access_token} ${auth_uuid}x"};
  EXPECT_EQ(arguments, expected);
}

// A short document whose "id" repeats "${assets_index_name}" and whose arguments repeat
// "${version_name}": each argument is the id as written, so the arguments grow with the
// document and not with the product of its parts.
TEST(SubstitutePlaceholders, DocumentCannotMultiplyItself) {
  // ${assets_index_name} is 20 characters, so the id is 80000 characters. Expanded against the
  // 1000-character index id it would be 4 million, and 40 arguments would make 160 million.
  constexpr int k_ids = 4000;
  constexpr int k_arguments = 40;
  std::string id;
  for (int i = 0; i < k_ids; ++i) id += "${assets_index_name}";
  json version{{"id", id}, {"assetIndex", {{"id", std::string(1000, 'x')}}}};
  json game = json::array();
  for (int i = 0; i < k_arguments; ++i) game.push_back("${version_name}");
  version["arguments"] = {{"game", game}};
  InstallResult install;
  install.version = version;
  const LaunchVars vars = make_launch_vars(install, OfflineAccount{"A"}, "/i", "/g");
  const auto arguments = expand_arguments(version["arguments"]["game"], vars);
  ASSERT_EQ(arguments.size(), static_cast<std::size_t>(k_arguments));
  for (const auto& argument : arguments) {
    ASSERT_EQ(argument.size(), id.size());  // the texts themselves are too long to print
    ASSERT_TRUE(argument == id);
  }
}

// 2 MiB of placeholders in one argument: one copy of the text, not one move of its rest per
// placeholder (the speed is measured in bench_launch_arguments).
TEST(SubstitutePlaceholders, LongArgumentExpandsWhole) {
  const LaunchVars vars = sample_vars();
  std::string text;
  std::size_t count = 0;
  // std::size_t{2} << 20 is 2097152, and each round adds 12 characters ("${clientid}" is 11, plus
  // "a"). The loop runs 174763 rounds, and with clientid empty the result is one "a" per round.
  while (text.size() < (std::size_t{2} << 20)) {
    text += "${clientid}a";
    ++count;
  }
  EXPECT_TRUE(substitute_placeholders(text, vars) == std::string(count, 'a'));
  // A non-empty value before the long tail must still be followed by every "a" in order.
  EXPECT_TRUE(substitute_placeholders("${launcher_name}" + text, vars) ==
              "VantoriLauncher" + std::string(count, 'a'));
}

TEST(SubstitutePlaceholders, AssetIndexNameIsEmptyWithoutIndex) {
  LaunchVars vars = sample_vars();
  // Both an absent assetIndex and a numeric id give an empty name, so only a string id is used.
  vars.version = json::object();
  EXPECT_EQ(substitute_placeholders("[${assets_index_name}]", vars), "[]");
  vars.version = json::parse(R"({"assetIndex": {"id": 5}})");
  EXPECT_EQ(substitute_placeholders("[${assets_index_name}]", vars), "[]");
}

struct ExpandCase {
  const char* name;
  const char* arguments;  // JSON text
  std::vector<std::string> expected;
};

// Each row names the case, gives the arguments as JSON text and lists the expected strings.
// Strings are substituted, while numbers, booleans, nulls and nested arrays add nothing. An object
// adds its "value" (a string, or only the strings of an array) when its rules allow it; absent or
// null rules count as allowing. In these rows an osx rule keeps its value, while a windows rule or
// a features rule drops it.
const ExpandCase k_expansions[] = {
    {"not an array", R"({"a": 1})", {}},
    {"null", "null", {}},
    {"texts", R"(["--username", "${auth_player_name}"])", {"--username", "Steve"}},
    {"osx rule allows",
     R"([{"rules": [{"action": "allow", "os": {"name": "osx"}}],
       "value": ["-XstartOnFirstThread"]}])",
     {"-XstartOnFirstThread"}},
    {"windows rule drops",
     R"([{"rules": [{"action": "allow", "os": {"name": "windows"}}],
       "value": "-XX:HeapDumpPath=x"}])",
     {}},
    {"feature rule drops",
     R"([{"rules": [{"action": "allow", "features": {"is_demo_user": true}}],
       "value": "--demo"}])",
     {}},
    {"object without rules applies", R"([{"value": "${version_type}"}])", {"release"}},
    {"rules null applies", R"([{"rules": null, "value": "a"}])", {"a"}},
    {"array value keeps only texts",
     R"([{"value": ["a", 1, null, "${user_type}", ["b"]]}])",
     {"a", "msa"}},
    {"value of another type gives none", R"([{"value": 3}, {"value": {"a": "b"}}, {}])", {}},
    {"other elements give none", R"([1, true, null, ["x"], "y"])", {"y"}},
    {"order kept", R"(["a", {"value": ["b", "c"]}, "d"])", {"a", "b", "c", "d"}},
};

TEST(ExpandArguments, FollowsTheArgumentListForm) {
  const LaunchVars vars = sample_vars();
  for (const auto& c : k_expansions) {
    EXPECT_EQ(expand_arguments(json::parse(c.arguments), vars), c.expected) << c.name;
  }
}

// Independent computation of the offline id with OpenSSL's MD5.
std::string reference_offline_uuid(const std::string& name) {
  const std::string input = "OfflinePlayer:" + name;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_md5(), nullptr);
  EXPECT_EQ(length, 16U);
  // Byte 6 is hex characters 12 and 13, so character 12 becomes '3'. Byte 8 keeps its low six bits
  // under 0x80, which leaves character 16 as one of 8, 9, a or b; the test below checks both.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x30);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
  std::string hex;
  for (unsigned i = 0; i < 16; ++i) {
    // Three chars hold the two digits and snprintf's terminating zero.
    std::array<char, 3> two{};
    std::snprintf(two.data(), two.size(), "%02x", digest[i]);
    hex += two.data();
  }
  return hex;
}

TEST(OfflineUuid, MatchesTheNameBasedLayout) {
  // The names include an empty one, a non-ASCII letter and a space, so any byte sequence must hash
  // the same both ways.
  for (const std::string name : {"Steve", "Notch", "", "jugador_ñ", "a b", "x"}) {
    const std::string uuid = offline_uuid(name);
    EXPECT_EQ(uuid, reference_offline_uuid(name)) << name;
    ASSERT_EQ(uuid.size(), 32U);
    EXPECT_EQ(uuid[12], '3') << name;
    EXPECT_NE(std::string("89ab").find(uuid[16]), std::string::npos) << name;
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  }
  // The well-known offline id of "Notch", without dashes.
  EXPECT_EQ(offline_uuid("Notch"), "b50ad385829d3141a2167e7d7539ba7f");
}

TEST(MakeLaunchVars, OfflineAndMicrosoftIdentities) {
  InstallResult install;
  // The repeated jar is kept in order in the joined classpath, as the expected text shows:
  // make_launch_vars neither sorts nor drops duplicates.
  install.classpath = {"/i/libraries/a.jar", "/i/libraries/a.jar", "/i/versions/v/v.jar"};
  install.version = json::parse(R"({"id": "1.20.1", "assetIndex": {"id": "5"}})");

  // natives_directory comes from the install folder "/i" as "/i/natives", and version_name from
  // the document's id. An offline account gets the token "0" and the user type "legacy".
  const LaunchVars offline = make_launch_vars(install, OfflineAccount{"Alex"}, "/i", "/i/game");
  EXPECT_EQ(offline.uuid, offline_uuid("Alex"));
  EXPECT_EQ(offline.access_token, "0");
  EXPECT_EQ(offline.user_type, "legacy");
  EXPECT_EQ(offline.player_name, "Alex");
  EXPECT_EQ(offline.classpath, "/i/libraries/a.jar:/i/libraries/a.jar:/i/versions/v/v.jar");
  EXPECT_EQ(offline.natives_directory, std::filesystem::path("/i/natives"));
  EXPECT_EQ(offline.version_name, "1.20.1");
  EXPECT_EQ(offline.game_directory, std::filesystem::path("/i/game"));

  const MicrosoftAccount ms{"Steve", "uuid-as-stored", "secret-token", "refresh", 1};
  // A Microsoft account passes its stored uuid and token through unchanged, with the user type
  // "msa".
  const LaunchVars online = make_launch_vars(install, ms, "/i", "/i/game");
  EXPECT_EQ(online.uuid, "uuid-as-stored");
  EXPECT_EQ(online.access_token, "secret-token");
  EXPECT_EQ(online.user_type, "msa");

  install.classpath.clear();
  // A numeric id and an empty classpath give empty texts rather than an error.
  install.version = json::parse(R"({"id": 3})");
  const LaunchVars empty = make_launch_vars(install, ms, "/i", "/g");
  EXPECT_EQ(empty.classpath, "");
  EXPECT_EQ(empty.version_name, "");
}

}  // namespace
}  // namespace vantori
