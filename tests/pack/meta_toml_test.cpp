// Meta file reading: download, option, side and the update value kept whole.
#include "pack/meta_toml.hpp"

#include <string>

#include <gtest/gtest.h>

#include "reader_refusal.hpp"

namespace vantori {
namespace {

// Name and filename only, with no download, so each case appends just the keys it tests.
constexpr const char* k_head = "name = 'Sodium'\nfilename = 'sodium.jar'\n";

using test::Refusal;

// Same pattern as the index reader's refusals: name, input, expected message, checked by
// test::expect_refusal.
class MetaTomlRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(MetaTomlRefusal, NamesTheFirstFault) {
  test::expect_refusal(parse_meta_toml, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MetaTomlRefusal,
    ::testing::Values(
        Refusal{"NoDownload", k_head, "missing field `download`"},
        Refusal{"NoNameNoDownload", "filename = 'a.jar'\n", "missing field `name`"},
        Refusal{"NoFilename", "name = 'a'\ndownload = ['u', 'sha1', 'h']\n",
                "missing field `filename`"},
        Refusal{
            "DownloadArrayShort", std::string(k_head) + "download = ['https://x/a.jar', 'sha1']\n",
            "invalid length 2, expected struct MetaDownload with 3 elements for key `download`"},
        Refusal{"DownloadIsString", std::string(k_head) + "download = 'https://x/a.jar'\n",
                "expected struct MetaDownload for key `download`"},
        Refusal{"DownloadNoHashFormat", std::string(k_head) + "[download]\nhash = 'ab'\n",
                "missing field `hash-format` for key `download`"},
        Refusal{"DownloadNoHash", std::string(k_head) + "[download]\nhash-format = 'sha1'\n",
                "missing field `hash` for key `download`"},
        Refusal{"DownloadUrlNumber",
                std::string(k_head) + "[download]\nurl = 5\nhash-format = 'a'\nhash = 'b'\n",
                "expected a string for key `download.url`"},
        Refusal{
            "OptionalAsString",
            std::string(k_head) + "download = ['u', 'sha1', 'h']\n[option]\noptional = 'true'\n",
            "invalid type: string \"true\", expected a boolean for key `option.optional`"},
        Refusal{"OptionIsBool",
                std::string(k_head) + "download = ['u', 'sha1', 'h']\noption = true\n",
                "expected struct MetaOption for key `option`"},
        Refusal{"OptionArrayShort",
                std::string(k_head) + "download = ['u', 'sha1', 'h']\noption = [true, false]\n",
                "invalid length 2, expected struct MetaOption with 3 elements"},
        Refusal{"SideNumber", std::string(k_head) + "side = 1\ndownload = ['u', 'sha1', 'h']\n",
                "expected a string for key `side`"},
        Refusal{"OptionBeforeMissingDownload", std::string(k_head) + "option = {default = 1}\n",
                "expected a boolean for key `option.default`"},
        Refusal{"RepeatedKey", "name = 'a'\nname = 'b'\n", "line 2"},
        Refusal{"DeepDottedKey",
                [] {
                  std::string key = "update";
                  for (int i = 0; i < 100000; ++i) key += ".a";
                  return key + " = 1\n";
                }(),
                "keys nest deeper than 256 levels at line 1"},
        Refusal{"DeepTableHeader",
                [] {
                  // The same depth reached through a table header instead of a dotted key.
                  std::string key = "[update";
                  for (int i = 0; i < 100000; ++i) key += ".a";
                  return key + "]\n";
                }(),
                "keys nest deeper than 256 levels"},
        Refusal{"DeepArrays", "update = " + std::string(100000, '[') + std::string(100000, ']'),
                "line 1"},
        Refusal{"NulByte", std::string("name = 'a\0b'\n", 13), "line 1"},
        Refusal{"InvalidUtf8", "name = '\xFF\xFE'\n", "line 1"},
        Refusal{
            "TrailingNul",
            std::string(k_head) + "download = ['u', 'sha1', 'h']\n" + std::string(1, '\0') + "x",
            "line 4"}),
    test::refusal_name);

// Keys the record has no place for, `download.mode` and the whole `[extra]` table, are skipped.
// Side, option and update stay absent, and with no update there is no CurseForge file id.
TEST(MetaToml, ReadsAPlainMetaFile) {
  auto r = parse_meta_toml(
      "name = \"Sodium\"\nfilename = \"sodium-fabric-0.5.8.jar\"\n\n[download]\n"
      "url = \"https://cdn.modrinth.com/data/AANobbMI/versions/sodium.jar\"\n"
      "hash-format = \"sha512\"\nhash = \"ABCDEF\"\nmode = 'url'\n\n[extra]\nx = 1\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->name, "Sodium");
  EXPECT_EQ(r->filename, "sodium-fabric-0.5.8.jar");
  EXPECT_EQ(r->side, std::nullopt);
  EXPECT_EQ(r->download.url, "https://cdn.modrinth.com/data/AANobbMI/versions/sodium.jar");
  EXPECT_EQ(r->download.hash_format, "sha512");
  EXPECT_EQ(r->download.hash, "ABCDEF");
  EXPECT_FALSE(r->option.has_value());
  EXPECT_FALSE(r->update.has_value());
  EXPECT_EQ(curseforge_file_id(*r), std::nullopt);
}

// url is optional: absent gives nullopt, while an empty string is kept as "" and not folded into
// absent. The array form accepts a fourth element and ignores it.
TEST(MetaToml, DownloadFormsAndEmptyUrl) {
  auto without_url =
      parse_meta_toml(std::string(k_head) + "[download]\nhash-format='sha1'\nhash='h'\n");
  ASSERT_TRUE(without_url.has_value()) << without_url.error();
  EXPECT_EQ(without_url->download.url, std::nullopt);

  auto empty_url = parse_meta_toml(std::string(k_head) +
                                   "download = {url = '', hash-format = 'sha1', hash = 'h'}\n");
  ASSERT_TRUE(empty_url.has_value()) << empty_url.error();
  EXPECT_EQ(empty_url->download.url, "");

  auto array = parse_meta_toml(std::string(k_head) +
                               "download = ['https://x/a.jar', 'sha1', 'ab12', 'more']\n");
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(array->download.url, "https://x/a.jar");
  EXPECT_EQ(array->download.hash_format, "sha1");
  EXPECT_EQ(array->download.hash, "ab12");
}

// side is not checked or normalised: any case, and even the empty string, comes back as written.
TEST(MetaToml, SideIsKeptAsWritten) {
  for (const char* side : {"server", "Server", "client", "both", ""}) {
    auto r = parse_meta_toml(std::string(k_head) + "side = '" + side +
                             "'\ndownload = ['u', 'sha1', 'h']\n");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->side, side);
  }
}

// An empty option table gives optional and default false and no description. The array form reads
// optional, default, description by position and ignores a fourth element. An empty description is
// kept as "" rather than nullopt.
TEST(MetaToml, OptionForms) {
  struct Case {
    const char* option;
    bool optional;
    bool default_;
    std::optional<std::string> description;
  };
  for (const auto& c : {
           Case{"option = {}", false, false, std::nullopt},
           Case{"option = {optional = true}", true, false, std::nullopt},
           Case{"[option]\noptional = true\ndefault = true\ndescription = 'Mapa'", true, true,
                "Mapa"},
           Case{"option = [true, true, 'Minimapa']", true, true, "Minimapa"},
           Case{"option = [false, true, '', 1]", false, true, ""},
       }) {
    auto r =
        parse_meta_toml(std::string(k_head) + "download = ['u', 'sha1', 'h']\n" + c.option + "\n");
    ASSERT_TRUE(r.has_value()) << c.option << ": " << r.error();
    ASSERT_TRUE(r->option.has_value()) << c.option;
    EXPECT_EQ(r->option->optional, c.optional) << c.option;
    EXPECT_EQ(r->option->default_, c.default_) << c.option;
    EXPECT_EQ(r->option->description, c.description) << c.option;
  }
}

// The id is taken only from `update.curseforge.file-id` holding a TOML integer. Negative values
// and INT64_MAX come back exactly. A string, a float, another key, a non-table `curseforge`,
// another site, or a table inside an array all give nullopt. The download here has no url, and
// every update value, a date-time too, is still kept, as the has_value check shows.
TEST(MetaToml, CurseForgeFileIdOnlyAsInteger) {
  struct Case {
    const char* update;
    std::optional<std::int64_t> id;
  };
  for (const auto& c : {
           Case{"[update.curseforge]\nfile-id = 987\nproject-id = 5", 987},
           Case{"update = {curseforge = {file-id = -5}}", -5},
           Case{"update.curseforge.file-id = 9223372036854775807", INT64_MAX},
           Case{"[update.curseforge]\nfile-id = '987'", std::nullopt},
           Case{"[update.curseforge]\nfile-id = 987.0", std::nullopt},
           Case{"[update.curseforge]\nproject-id = 987", std::nullopt},
           Case{"[update]\ncurseforge = 987", std::nullopt},
           Case{"[update.modrinth]\nmod-id = 'AANobbMI'", std::nullopt},
           Case{"update = 'curseforge'", std::nullopt},
           Case{"update = [1, 'a', {curseforge = {file-id = 1}}]", std::nullopt},
           Case{"update = 12", std::nullopt},
           Case{"update = 1979-05-27T07:32:00Z", std::nullopt},
       }) {
    auto r = parse_meta_toml(std::string(k_head) +
                             "download = {hash-format = 'sha1', hash = 'h'}\n" + c.update + "\n");
    ASSERT_TRUE(r.has_value()) << c.update << ": " << r.error();
    EXPECT_TRUE(r->update.has_value()) << c.update;
    EXPECT_EQ(curseforge_file_id(*r), c.id) << c.update;
  }
}

// The copy is taken inside the block, so the parsed result is destroyed before any read below. The
// reads then pin that a copied MetaToml carries its own update tree, down to the date nested in an
// array.
TEST(MetaToml, UpdateIsKeptWholeAndCopiedDeeply) {
  std::optional<MetaToml> copy;
  {
    auto r = parse_meta_toml(std::string(k_head) +
                             "download = ['u', 'sha1', 'h']\n[update.curseforge]\nfile-id = 4321\n"
                             "nested = [[1, 2], {a = {b = 1979-05-27}}]\n");
    ASSERT_TRUE(r.has_value()) << r.error();
    copy = *r;
  }
  // node() exposes the kept toml++ node, so callers can walk any part of `update`, not only the
  // file id.
  const auto& update = copy->update->node();
  ASSERT_TRUE(update.is_table());
  const auto& cf = *update.as_table()->get_as<toml::table>("curseforge");
  EXPECT_EQ(cf.get_as<std::int64_t>("file-id")->get(), 4321);
  EXPECT_TRUE(cf.at_path("nested[1].a.b").is_date());
  EXPECT_EQ(curseforge_file_id(*copy), 4321);
}

// A url and a CurseForge file id coexist; neither hides the other.
TEST(MetaToml, UrlAndFileIdBothKept) {
  auto r = parse_meta_toml(
      std::string(k_head) +
      "download = ['https://x/a.jar', 'sha1', 'h']\nupdate.curseforge.file-id = 1\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->download.url, "https://x/a.jar");
  EXPECT_EQ(curseforge_file_id(*r), 1);
}

// The nesting limit counts key levels only. The 2000 dots in basic, literal and multi-line
// strings, in a quoted key and in a comment, and the dots of 1000 floats, must not count toward
// 256. The multi-line string closes with five quotes, so two of them belong to the value.
TEST(MetaToml, StringsWithDotsAndQuotesDoNotCountAsNesting) {
  std::string many_dots(2000, '.');
  auto r = parse_meta_toml("name = \"" + many_dots + "\"\nfilename = '''" + many_dots +
                           "'''\n\"a.b.c\" = 1 # " + many_dots + "\nx = \"\"\"\n" + many_dots +
                           "\"\"\"\"\"\nfloats = [" +
                           [] {
                             std::string f;
                             for (int i = 0; i < 1000; ++i) f += "1.5,\n";
                             return f;
                           }() +
                           "]\ndownload = ['u', 'sha1', 'h']\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->name, many_dots);
}

// 50000 array-valued keys plus `big` make 50001 entries in update. `big` holds a string of 4 << 20
// = 4194304 bytes, so large input alone is not refused.
TEST(MetaToml, HugeDocumentReads) {
  std::string text = std::string(k_head) + "download = ['u', 'sha1', 'h']\n[update]\n";
  for (int i = 0; i < 50000; ++i)
    text += "k" + std::to_string(i) + " = [" + std::to_string(i) + ", 'v']\n";
  text += "big = '" + std::string(4 << 20, 'x') + "'\n";
  auto r = parse_meta_toml(text);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->update->node().as_table()->size(), 50001u);
}

// toml++ 3.3.0's whitespace test on some non-ASCII characters (U+00A1..U+0499, U+2C0E..U+3007,
// U+FCC6..U+FEFE) ends in __builtin_unreachable; these pin what the shipped library gives.
TEST(MetaToml, NonAsciiWhereTheLibraryTestsForWhitespace) {
  // After a line-ending backslash the following line break and indentation are dropped, and
  // reading resumes at the first non-ASCII character, which is kept in the name.
  auto after_line_ending_backslash = parse_meta_toml(
      "name = \"\"\"a \\\n    \xC3\xA9t\xC3\xA9\"\"\"\nfilename = 'x'\ndownload = ['u', 'sha1', "
      "'h']\n");
  ASSERT_TRUE(after_line_ending_backslash.has_value()) << after_line_ending_backslash.error();
  EXPECT_EQ(after_line_ending_backslash->name, "a \xC3\xA9t\xC3\xA9");

  // Each of these texts puts non-ASCII bytes where the library checks for whitespace, and each
  // must come back as a refusal rather than a value.
  for (const char* text : {"na\xEF\xBB\xB7=na ", "name = 'a' \xC3\xA9\n", "n\xE3\x80\x81 = 1\n"}) {
    auto r = parse_meta_toml(text);
    EXPECT_FALSE(r.has_value()) << text;
  }
}

}  // namespace
}  // namespace vantori
