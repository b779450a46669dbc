// pack.toml reading: document order, missing keys, array forms, kinds.
#include "pack/pack_toml.hpp"

#include <string>

#include <gtest/gtest.h>

#include "reader_refusal.hpp"

namespace vantori {
namespace {

using test::Refusal;

// Each Refusal case gives a name, the pack.toml text and the expected error text, which
// expect_refusal checks against parse_pack_toml.
class PackTomlRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PackTomlRefusal, NamesTheFirstFault) {
  test::expect_refusal(parse_pack_toml, GetParam());
}

// index is checked before versions, and names are case-sensitive. index takes a table, an inline
// table or an array of at least three strings, in the order file, hash-format, hash. A wrong value
// anywhere is reported before any missing key, and faults are reported in document order rather
// than in field order. For example, in the dotted-key case versions.fabric is named even though
// index.hash-format is bad too. TOML syntax faults name the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackTomlRefusal,
    ::testing::Values(
        Refusal{"Empty", "", "missing field `index`"},
        Refusal{"NeitherKey", "name = 'x'\n", "missing field `index`"},
        Refusal{"NoVersions", "index = ['i.toml', 'sha256', 'ab']\n", "missing field `versions`"},
        Refusal{
            "VersionNumber",
            "[index]\nfile='i'\nhash-format='sha256'\nhash='ab'\n[versions]\nminecraft = 1.21\n",
            "invalid type: float `1.21`, expected a string for key `versions.minecraft`"},
        Refusal{"IndexIsString", "index = 'index.toml'\n[versions]\n",
                "invalid type: string \"index.toml\", expected struct IndexRef"},
        Refusal{"IndexIsNumber", "index = 3\n[versions]\n", "expected struct IndexRef"},
        Refusal{"IndexIsBool", "index = true\n[versions]\n", "expected struct IndexRef"},
        Refusal{"IndexIsDate", "index = 1979-05-27\n[versions]\n", "expected struct IndexRef"},
        Refusal{"IndexArrayShort", "index = ['index.toml', 'sha256']\n[versions]\n",
                "invalid length 2, expected struct IndexRef with 3 elements"},
        Refusal{"IndexArrayEmpty", "index = []\n[versions]\n",
                "invalid length 0, expected struct IndexRef with 3 elements"},
        Refusal{"IndexArrayWrongKind", "index = [1, 'sha256', 'ab']\n[versions]\n",
                "invalid type: integer `1`, expected a string for key `index.file`"},
        Refusal{"IndexMissingHashFormat", "[index]\nfile='i'\n[versions]\n",
                "missing field `hash-format` for key `index`"},
        Refusal{"IndexMissingOnlyHash", "[index]\nfile='i'\nhash-format='x'\n[versions]\n",
                "missing field `hash` for key `index`"},
        Refusal{"IndexMissingAllNamesFile", "[index]\n[versions]\n",
                "missing field `file` for key `index`"},
        // A failing value anywhere comes before any missing key.
        Refusal{"BadValueBeforeMissingKey", "[index]\nfile = 5\n",
                "invalid type: integer `5`, expected a string for key `index.file`"},
        // The table's own order decides, not the key order nor the field order.
        Refusal{"DocumentOrderAcrossTables",
                "[versions]\nminecraft = 1\n[index]\nfile = 2\nhash-format='a'\nhash='b'\n",
                "for key `versions.minecraft`"},
        Refusal{"DocumentOrderInsideTable", "[index]\nhash = 1\nfile = 2\nhash-format = 3\n",
                "for key `index.hash`"},
        Refusal{"DocumentOrderDottedKeys",
                "versions.fabric = false\nindex.hash-format = 9\nversions.minecraft = 1\n",
                "for key `versions.fabric`"},
        Refusal{"VersionsArray", "index = ['i', 's', 'h']\nversions = ['1.20']\n",
                "invalid type: array, expected a table of strings for key `versions`"},
        Refusal{"VersionsString", "index = ['i', 's', 'h']\nversions = '1.20'\n",
                "expected a table of strings"},
        Refusal{"IndexCaseMatters", "Index = ['i', 's', 'h']\n[versions]\n",
                "missing field `index`"},
        Refusal{"RepeatedKey", "[index]\nfile='a'\nfile='b'\n", "line 3"},
        Refusal{"RepeatedTable", "[index]\nfile='a'\n[index]\nhash='b'\n", "line 3"},
        Refusal{"NotToml", "index = \n", "line 1"},
        Refusal{"TextAsDate", "index = [1979-05-27T07:32:00Z, 'a', 'b']\n[versions]\n",
                "invalid type: date-time, expected a string"},
        Refusal{"InvalidUtf8", "name = \"\xC3\x28\"\nindex = ['i','s','h']\n[versions]\n",
                "line 1"}),
    test::refusal_name);

// Unknown top-level keys and tables are ignored even when their kind is odd, such as author = 3,
// and so is an unknown key inside index. versions keeps every string entry, so quilt counts and
// the size is 3.
TEST(PackToml, ReadsTablesAndIgnoresTheRest) {
  auto r = parse_pack_toml(
      "name = \"Vantori\"\nauthor = 3\npack-format = \"packwiz:1.1.0\"\n\n"
      "[index]\nfile = \"index.toml\"\nhash-format = \"sha256\"\nhash = \"AB12\"\nextra = [1]\n\n"
      "[versions]\nminecraft = \"1.21\"\nfabric = \"0.16.9\"\nquilt = \"x\"\n\n"
      "[options]\nacceptable-game-versions = [\"1.20\"]\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->index.file, "index.toml");
  EXPECT_EQ(r->index.hash_format, "sha256");
  EXPECT_EQ(r->index.hash, "AB12");
  EXPECT_EQ(r->versions.size(), 3u);
  EXPECT_EQ(r->versions.at("minecraft"), "1.21");
  EXPECT_EQ(r->versions.at("fabric"), "0.16.9");
}

TEST(PackToml, ArrayFormReadsLikeTheTable) {
  // Array elements beyond the third are ignored, and versions may be an empty inline table.
  const auto table = parse_pack_toml(
      "[index]\nfile = 'index.toml'\nhash-format = 'sha256'\nhash = 'ab12'\n[versions]\n");
  const auto array =
      parse_pack_toml("index = ['index.toml', 'sha256', 'ab12', 'ignored', 7]\nversions = {}\n");
  ASSERT_TRUE(table.has_value()) << table.error();
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(array->index.file, table->index.file);
  EXPECT_EQ(array->index.hash_format, table->index.hash_format);
  EXPECT_EQ(array->index.hash, table->index.hash);
}

TEST(PackToml, EveryTableFormReads) {
  // An inline table, dotted keys, standard tables, and multi-line, literal, escaped and quoted-key
  // spellings must all decode to the same values.
  for (const char* text : {
           "index = {file = 'i', hash-format = 's', hash = 'h'}\nversions = {minecraft = '1'}\n",
           "index.file = 'i'\nindex.hash-format = 's'\nindex.hash = 'h'\nversions.minecraft = "
           "'1'\n",
           "[index]\nfile = 'i'\nhash-format = 's'\nhash = 'h'\n[versions]\nminecraft = '1'\n",
           "[index]\nfile = \"\"\"i\"\"\"\nhash-format = '''s'''\nhash = \"\\u0068\"\n"
           "[versions]\n\"minecraft\" = '1'\n",
       }) {
    auto r = parse_pack_toml(text);
    ASSERT_TRUE(r.has_value()) << text << r.error();
    EXPECT_EQ(r->index.file, "i") << text;
    EXPECT_EQ(r->index.hash_format, "s") << text;
    EXPECT_EQ(r->index.hash, "h") << text;
    EXPECT_EQ(r->versions.at("minecraft"), "1") << text;
  }
}

TEST(PackToml, MinecraftAloneReads) {
  // versions may hold just minecraft, and no loader key is required.
  auto r = parse_pack_toml("index = ['i', 's', 'h']\n[versions]\nminecraft = '1.21'\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->versions.size(), 1u);
  EXPECT_FALSE(r->versions.contains("fabric"));
}

}  // namespace
}  // namespace vantori
