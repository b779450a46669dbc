// pack-state.json: strict reading (every refusal discards the whole file), the array forms,
// the byte-exact writer and the round trip.
#include "pack/pack_state.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/non_regular_file.hpp"

namespace vantori {
namespace {

using namespace std::string_literals;

// A complete entry in object form with every required key, which is reused by the accepted
// variants below.
constexpr const char* k_entry =
    R"({"path":"mods/a.jar","url":"https://x/a.jar","hash_format":"sha1","hash":"ab","preserve":false})";

// Wraps one meta value as the only entry under mods/a.pw.toml, with an empty installed map, so
// that each refusal case isolates that single value.
std::string with_meta(const std::string& value) {
  return R"({"metas":{"mods/a.pw.toml":)" + value + R"(},"installed":{}})";
}

struct StateRefusal {
  const char* name;
  std::string text;
};

class PackStateRefusal : public ::testing::TestWithParam<StateRefusal> {};

// Both readers must refuse the text, which means one bad part discards the whole file rather than
// being skipped.
TEST_P(PackStateRefusal, DiscardsTheWholeFile) {
  const auto& c = GetParam();
  auto r = parse_pack_state(c.text);
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(parse_pack_state_opt(c.text).has_value());
}

// The cases refuse any top level that is not an object or a two-element array, a missing metas or
// installed key, and a key repeated in the top-level, entry or optional objects, even an unknown
// key. They also refuse text after the value, a BOM, comments, trailing commas and single quotes.
// Wrong kinds are refused as well, including "optional": false, although null is accepted. Array
// forms must have exact lengths: 2 for the state, 6 for an entry and 3 for an optional. Bad UTF-8,
// lone surrogates, raw control characters, bad escapes and deep nesting are refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackStateRefusal,
    ::testing::Values(
        StateRefusal{"Empty", ""}, StateRefusal{"Whitespace", " \n\t\r\n"},
        StateRefusal{"Null", "null"}, StateRefusal{"Number", "5"},
        StateRefusal{"String", R"("metas")"}, StateRefusal{"EmptyArray", "[]"},
        StateRefusal{"NoInstalled", R"({"metas":{}})"},
        StateRefusal{"NoMetas", R"({"installed":{}})"},
        StateRefusal{"RepeatedMetas", R"({"metas":{},"metas":{},"installed":{}})"},
        StateRefusal{"RepeatedInstalled", R"({"metas":{},"installed":{},"installed":{}})"},
        StateRefusal{"RepeatedOtherKey", R"({"x":1,"metas":{},"x":2,"installed":{}})"},
        StateRefusal{"TrailingText", R"({"metas":{},"installed":{}}x)"},
        StateRefusal{"TrailingValue", R"({"metas":{},"installed":{}}{})"},
        StateRefusal{"TrailingNul", std::string(R"({"metas":{},"installed":{}})") + '\0'},
        StateRefusal{"ByteOrderMark", "\xEF\xBB\xBF{\"metas\":{},\"installed\":{}}"},
        StateRefusal{"Comment", "{\"metas\":{},/*c*/\"installed\":{}}"},
        StateRefusal{"TrailingComma", R"({"metas":{},"installed":{},})"},
        StateRefusal{"SingleQuotes", "{'metas':{},'installed':{}}"},
        StateRefusal{"Truncated", R"({"metas":{"a":["d",null]},"installed":{"a")"},
        StateRefusal{"MetasArray", R"({"metas":[],"installed":{}})"},
        StateRefusal{"MetasNull", R"({"metas":null,"installed":{}})"},
        StateRefusal{"InstalledArray", R"({"metas":{},"installed":[]})"},
        StateRefusal{"InstalledNumber", R"({"metas":{},"installed":{"a":1}})"},
        StateRefusal{"InstalledNull", R"({"metas":{},"installed":{"a":null}})"},
        StateRefusal{"MetaNotArray", with_meta(R"({"d":null})")},
        StateRefusal{"MetaOneElement", with_meta(R"(["d"])")},
        StateRefusal{"MetaThreeElements", with_meta(R"(["d",null,null])")},
        StateRefusal{"MetaSecondNumber", with_meta(R"(["d",5])")},
        StateRefusal{"MetaSecondString", with_meta(R"(["d","x"])")},
        StateRefusal{"MetaDigestNull", with_meta(R"([null,null])")},
        StateRefusal{"MetaDigestNumber", with_meta(R"([12,null])")},
        StateRefusal{"EntryNoPreserve",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h"}])")},
        StateRefusal{
            "EntryNoPath",
            with_meta(R"(["d",{"url":"u","hash_format":"sha1","hash":"h","preserve":true}])")},
        StateRefusal{"EntryPreserveZero",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1",)"
                               R"("hash":"h","preserve":0}])")},
        StateRefusal{"EntryPreserveString",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h",)"
                               R"("preserve":"false"}])")},
        StateRefusal{"EntryHashNumber",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1",)"
                               R"("hash":12,"preserve":false}])")},
        StateRefusal{"EntryRepeatedPath",
                     with_meta(R"(["d",{"path":"a","path":"b","url":"u","hash_format":"sha1",)"
                               R"("hash":"h","preserve":false}])")},
        StateRefusal{"EntryRepeatedOtherKey",
                     with_meta(R"(["d",{"x":1,"path":"a","url":"u","hash_format":"sha1",)"
                               R"("hash":"h","preserve":false,"x":1}])")},
        StateRefusal{"EntryOptionalNumber",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h",)"
                               R"("preserve":false,"optional":5}])")},
        StateRefusal{"EntryOptionalFalse",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h",)"
                               R"("preserve":false,"optional":false}])")},
        StateRefusal{"OptionalNoDefault",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h",)"
                               R"("preserve":false,"optional":{"name":"n","description":""}}])")},
        StateRefusal{"OptionalNoDescription",
                     with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h",)"
                               R"("preserve":false,"optional":{"name":"n","default":true}}])")},
        StateRefusal{
            "OptionalDefaultString",
            with_meta(
                R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h",)"
                R"("preserve":false,"optional":{"name":"n","description":"","default":"true"}}])")},
        StateRefusal{
            "OptionalRepeatedName",
            with_meta(R"(["d",{"path":"a","url":"u","hash_format":"sha1","hash":"h",)"
                      R"("preserve":false,"optional":{"name":"n","name":"m","description":"",)"
                      R"("default":true}}])")},
        StateRefusal{"StateArrayShort", R"([{}])"}, StateRefusal{"StateArrayLong", R"([{},{},{}])"},
        StateRefusal{"StateArrayWrongOrder", R"([{"a":"b"},{}])"},
        StateRefusal{"EntryArrayWithoutOptional", with_meta(R"(["d",["a","u","sha1","h",false]])")},
        StateRefusal{"EntryArrayTooLong", with_meta(R"(["d",["a","u","sha1","h",false,null,1]])")},
        StateRefusal{"EntryArrayWrongKind", with_meta(R"(["d",["a","u","sha1","h",null,null]])")},
        StateRefusal{"OptionalArrayShort",
                     with_meta(R"(["d",["a","u","sha1","h",false,["n",""]]])")},
        StateRefusal{"OptionalArrayLong",
                     with_meta(R"(["d",["a","u","sha1","h",false,["n","",true,1]]])")},
        StateRefusal{"InvalidUtf8InValue", "{\"metas\":{},\"installed\":{\"a\":\"\xC3\x28\"}}"},
        StateRefusal{"InvalidUtf8InKey", "{\"metas\":{},\"installed\":{\"\xFF\":\"h\"}}"},
        StateRefusal{"Overlong", "{\"metas\":{},\"installed\":{\"\xC0\xAF\":\"h\"}}"},
        StateRefusal{"LoneSurrogate", R"({"metas":{},"installed":{"\ud800":"h"}})"},
        StateRefusal{"LowSurrogateFirst", R"({"metas":{},"installed":{"\udc00\ud800":"h"}})"},
        StateRefusal{"RawControlCharacter", "{\"metas\":{},\"installed\":{\"a\tb\":\"h\"}}"},
        StateRefusal{"BadEscape", R"({"metas":{},"installed":{"\x41":"h"}})"},
        StateRefusal{"DeepUnknownValue", R"({"x":)" + std::string(1000, '[') +
                                             std::string(1000, ']') +
                                             R"(,"metas":{},"installed":{}})"},
        StateRefusal{"VeryDeep", std::string(200000, '[') + std::string(200000, ']')}),
    [](const auto& info) { return std::string(info.param.name); });

// metas maps each .pw.toml path to a pair [digest, entry or null], and installed maps each
// installed file path to its hash.
TEST(PackState, ReadsTheWrittenShape) {
  auto r = parse_pack_state(
      R"({"metas":{"mods/a.pw.toml":["AB",{"path":"mods/a.jar","url":"https://x/a.jar",)"
      R"("hash_format":"sha512","hash":"cd","preserve":false,"optional":{"name":"A","description":)"
      R"("Mapa","default":true}}],"mods/s.pw.toml":["ef",null]},"installed":{"mods/a.jar":"cd"}})");
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->metas.size(), 2u);
  const auto& [digest, entry] = r->metas.at("mods/a.pw.toml");
  EXPECT_EQ(digest, "AB");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->path, "mods/a.jar");
  EXPECT_EQ(entry->url, "https://x/a.jar");
  EXPECT_EQ(entry->hash_format, "sha512");
  EXPECT_EQ(entry->hash, "cd");
  EXPECT_FALSE(entry->preserve);
  ASSERT_TRUE(entry->optional.has_value());
  EXPECT_EQ(*entry->optional, (Optional{"A", "Mapa", true}));
  // A null second element reads as an empty optional, with the digest still kept.
  EXPECT_EQ(r->metas.at("mods/s.pw.toml"),
            (std::pair<std::string, std::optional<Entry>>{"ef", {}}));
  EXPECT_EQ(r->installed, (std::map<std::string, std::string>{{"mods/a.jar", "cd"}}));
}

// Every variant below must parse to the same State. The Entry fields are in the order path, url,
// hash_format, hash, preserve, optional, which matches the array form used in EntryAsArray.
TEST(PackState, AcceptedVariants) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Entry plain{"mods/a.jar", "https://x/a.jar", "sha1", "ab", false, std::nullopt};
  State expected;
  expected.metas["mods/a.pw.toml"] = {"d", plain};
  for (const auto& c : {
           Case{"NoOptionalKey", with_meta(std::string(R"(["d",)") + k_entry + "]")},
           Case{"OptionalNull",
                with_meta(R"(["d",{"path":"mods/a.jar","url":"https://x/a.jar","hash_format":)"
                          R"("sha1","hash":"ab","preserve":false,"optional":null}])")},
           Case{"KeysInAnyOrderAndUnknownOnes",
                with_meta(
                    R"(["d",{"extra":{"a":1,"a":2},"preserve":false,"hash":"ab","hash_format":)"
                    R"("sha1","url":"https://x/a.jar","path":"mods/a.jar"}])")},
           Case{"EntryAsArray",
                with_meta(R"(["d",["mods/a.jar","https://x/a.jar","sha1","ab",false,null]])")},
           Case{"StateAsArray", std::string(R"([{"mods/a.pw.toml":["d",)") + k_entry + "]},{}]"},
           Case{"ThirdTopLevelKey",
                std::string(
                    R"({"version":[1,{"x":null,"x":true}],"metas":{"mods/a.pw.toml":["d",)") +
                    k_entry + R"(]},"installed":{}})"},
           Case{"RepeatedMetaKeepsTheLast",
                std::string(R"({"metas":{"mods/a.pw.toml":["old",null],"mods/a.pw.toml":["d",)") +
                    k_entry + R"(]},"installed":{}})"},
           Case{"SurroundingWhitespace",
                " \r\n\t" + with_meta(std::string(R"(["d",)") + k_entry + "]") + "\n\r\n \t"},
           Case{"EscapesInStrings",
                with_meta(
                    R"(["\u0064",{"path":"mods\/a.jar","url":"https:\/\/x\/a.jar","hash_format":)"
                    R"("sh\u00611","hash":"\u0061b","preserve":false}])")},
       }) {
    auto r = parse_pack_state(c.text);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    EXPECT_EQ(*r, expected) << c.name;
  }
}

TEST(PackState, OptionalAsArrayAndRepeatedInstalledKeepsTheLast) {
  // The optional array form is [name, description, default]. A repeated installed key keeps its
  // last value, which is "3" for "b".
  auto r = parse_pack_state(
      R"({"metas":{"m":["d",["p","u","x","h",true,["Nombre","Descripción",false]]]},)"
      R"("installed":{"b":"1","a":"2","b":"3"}})");
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto& entry = *r->metas.at("m").second;
  EXPECT_TRUE(entry.preserve);
  EXPECT_EQ(*entry.optional, (Optional{"Nombre", "Descripción", false}));
  // installed is an ordered map, so "a" comes before "b" whatever the order in the document.
  EXPECT_EQ(r->installed, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
}

TEST(PackState, UnicodeEscapesBecomeUtf8) {
  auto r = parse_pack_state(R"({"metas":{},"installed":{"\u00e9\ud83d\ude00\u0000":"h"}})");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->installed.begin()->first, std::string("\xC3\xA9\xF0\x9F\x98\x80\0", 7));
}

// The writer emits no whitespace, puts metas before installed, and writes entry keys in a fixed
// order. Map keys come out in byte order, so "Mods/Z.jar" sorts before the lowercase keys and the
// non-ASCII key sorts last. The space in the URL is written as it stands.
TEST(PackState, WriterIsCompactAndOrdered) {
  State s;
  s.metas["mods/a.pw.toml"] = {"AB", Entry{"mods/a.jar", "https://x/a b.jar", "sha512", "cd", true,
                                           Optional{"A", "", true}}};
  s.installed["mods/b.jar"] = "2";
  s.installed["Mods/Z.jar"] = "1";
  s.installed["mods/é.jar"] = "3";
  s.installed["mods/a.jar"] = "cd";
  EXPECT_EQ(
      pack_state_to_json(s),
      R"({"metas":{"mods/a.pw.toml":["AB",{"path":"mods/a.jar","url":"https://x/a b.jar",)"
      R"("hash_format":"sha512","hash":"cd","preserve":true,"optional":{"name":"A",)"
      R"("description":"","default":true}}]},"installed":{"Mods/Z.jar":"1","mods/a.jar":"cd",)"
      R"("mods/b.jar":"2","mods/é.jar":"3"}})");

  State server_only;
  // An entry known only from the server is written as null in the second element of its pair.
  server_only.metas["s.pw.toml"] = {"ef", std::nullopt};
  EXPECT_EQ(pack_state_to_json(server_only),
            R"({"metas":{"s.pw.toml":["ef",null]},"installed":{}})");
  EXPECT_EQ(pack_state_to_json(State{}), R"({"metas":{},"installed":{}})");

  State not_optional;
  not_optional.metas["m"] = {"d", Entry{"p", "u", "f", "h", false, std::nullopt}};
  // An absent optional is still written out as "optional":null instead of being left out.
  EXPECT_EQ(pack_state_to_json(not_optional),
            R"({"metas":{"m":["d",{"path":"p","url":"u","hash_format":"f","hash":"h",)"
            R"("preserve":false,"optional":null}]},"installed":{}})");
}

TEST(PackState, WriterEscapesExactly) {
  State s;
  s.installed["q\"b\\s\b t\t n\n f\f r\r \x01\x1f\x7f/é\0"s] = "h";
  EXPECT_EQ(pack_state_to_json(s),
            "{\"metas\":{},\"installed\":{\"q\\\"b\\\\s\\b t\\t n\\n f\\f r\\r "
            "\\u0001\\u001f\x7f/é\\u0000\":\"h\"}}");
}

TEST(PackState, RoundTripGivesEqualState) {
  State s;
  // Every fifth index has a null entry, odd indices use sha1, multiples of 3 preserve, and
  // multiples of 4 get an optional whose description is non-empty only on multiples of 8. For
  // example, i = 8 gives md5, preserve false, and the optional "Mod\t8" with a multi-line
  // description and default false, since 8 % 3 == 2.
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    std::optional<Entry> entry;
    if (i % 5 != 0) {
      entry = Entry{"mods/ñ" + n + ".jar",
                    "https://cdn/" + n + "?a=\"b\"",
                    i % 2 ? "sha1" : "md5",
                    "AbC" + n,
                    i % 3 == 0,
                    std::nullopt};
      if (i % 4 == 0)
        entry->optional = Optional{"Mod\t" + n, i % 8 ? "" : "Línea\n2\\", i % 3 == 1};
    }
    s.metas["mods/" + n + ".pw.toml"] = {"digest" + n, entry};
    s.installed["file\x01" + n] = "h" + n;
  }
  const std::string json = pack_state_to_json(s);
  auto back = parse_pack_state(json);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, s);
  // Writing the parsed state again must give output of the same size, so the writer is stable
  // across a round trip.
  EXPECT_EQ(pack_state_to_json(*back).size(), json.size());
  // Descriptions contain newlines, so a raw newline in the output would mean one was left
  // unescaped.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_TRUE(json.starts_with(R"({"metas":{)"));
}

// read_pack_state never reports an error. A missing file, a directory or cut-short text all give
// the empty State, while trailing newlines are just whitespace and still parse.
TEST(PackState, ReadsFromAFileOrGivesTheEmptyState) {
  test::TempDir dir;
  const auto path = dir.path() / k_pack_state_file;
  EXPECT_EQ(read_pack_state(path), State{});        // missing
  EXPECT_EQ(read_pack_state(dir.path()), State{});  // a folder

  State s;
  s.installed["a"] = "b";
  { std::ofstream(path, std::ios::binary) << pack_state_to_json(s) << "\n\n"; }
  EXPECT_EQ(read_pack_state(path), s);

  {
    std::ofstream(path, std::ios::binary) << R"({"metas":{},"installed":{"a":"b"})";  // cut short
  }
  EXPECT_EQ(read_pack_state(path), State{});
  // A file that cannot be parsed is neither rewritten nor removed.
  EXPECT_EQ(test::read_file(path), R"({"metas":{},"installed":{"a":"b"})");  // left untouched
}

// pack-state.json is read up to its bound and reads as the empty State beyond it, a 30 GiB
// sparse file too.
TEST(PackState, AFileBeyondItsBoundReadsAsEmpty) {
  State s;
  s.installed["mods/a.jar"] = "aa";
  const std::string text = pack_state_to_json(s);
  // Appends spaces to reach an exact byte size. Trailing whitespace is valid, so only the size
  // decides the outcome. The size must be at least text.size().
  const auto padded = [&](std::size_t size) { return text + std::string(size - text.size(), ' '); };
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none = a sparse file of 30 GiB
    State state;
  };
  // A file of exactly k_pack_state_limit bytes still reads, and one byte more reads as empty. 30
  // << 30 is 30 × 2^30 = 32212254720 bytes.
  const Case cases[] = {
      {"at the bound", padded(k_pack_state_limit), s},
      {"one byte beyond", padded(k_pack_state_limit + 1), State{}},
      {"30 GiB", std::nullopt, State{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto path = dir.path() / k_pack_state_file;
    if (c.text) {
      std::ofstream(path, std::ios::binary) << *c.text;
    } else {
      test::write_sparse_file(path, std::uintmax_t{30} << 30);
    }
    // Comparing the written JSON compares the whole state, not just some of its fields.
    EXPECT_EQ(pack_state_to_json(read_pack_state(path)), pack_state_to_json(c.state));
  }
}

TEST(PackState, APipeSocketOrDeviceInTheFilesPlaceReadsAsEmptyAtOnce) {
  using test::NonRegularFile;
  // Kinds the platform cannot create are skipped. release() is handed to returns_within so that a
  // read blocked on the special file can be freed, letting the test finish within ten seconds.
  for (const auto kind : NonRegularFile::kinds()) {
    SCOPED_TRACE(NonRegularFile::name(kind));
    test::TempDir dir;
    const auto path = dir.path() / k_pack_state_file;
    NonRegularFile file(kind, path);
    if (!file.made()) continue;
    State read;
    // Pre-filling the result shows that the read really ran and replaced it with the empty State.
    read.installed["a"] = "b";
    EXPECT_TRUE(test::returns_within(
        std::chrono::seconds(10), [&] { read = read_pack_state(path); }, [&] { file.release(); }));
    EXPECT_EQ(read, State{});
  }
}

}  // namespace
}  // namespace vantori
