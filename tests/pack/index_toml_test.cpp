// Index reading: entries as tables, inline tables or arrays, defaults, refusals.
#include "pack/index_toml.hpp"

#include <string>

#include <gtest/gtest.h>

#include "reader_refusal.hpp"

namespace vantori {
namespace {

using test::Refusal;

// Each parameter is a Refusal built as name, input text and expected message, and is handed whole
// to test::expect_refusal with the reader under test; the name also labels the generated case
// through test::refusal_name below.
class IndexTomlRefusal : public ::testing::TestWithParam<Refusal> {};

// The cases below fix which fault is named when a text has several.
TEST_P(IndexTomlRefusal, NamesTheFirstFault) {
  test::expect_refusal(parse_index_toml, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexTomlRefusal,
    ::testing::Values(
        Refusal{"Empty", "", "missing field `hash-format`"},
        Refusal{"NoFiles", "hash-format = 'sha256'\n", "missing field `files`"},
        Refusal{"HashFormatBeforeFiles", "files = []\n", "missing field `hash-format`"},
        Refusal{"FilesAsTable", "hash-format = 'sha256'\n[files]\nfile = 'a'\nhash = 'b'\n",
                "invalid type: table, expected an array for key `files`"},
        Refusal{"FilesAsString", "hash-format = 'sha256'\nfiles = 'a'\n", "expected an array"},
        Refusal{
            "EntryIsString", "hash-format = 'sha256'\nfiles = ['mods/a.jar']\n",
            "invalid type: string \"mods/a.jar\", expected struct IndexFile for key `files[0]`"},
        Refusal{"EntryArrayShort", "hash-format = 'sha256'\nfiles = [['mods/a.jar', 'ab12']]\n",
                "invalid length 2, expected struct IndexFile with 5 elements for key `files[0]`"},
        Refusal{"MetafileAsString",
                "hash-format = 'sha256'\n[[files]]\nfile = 'a'\nhash = 'b'\nmetafile = 'true'\n",
                "invalid type: string \"true\", expected a boolean for key `files[0].metafile`"},
        Refusal{"PreserveAsInteger",
                "hash-format = 'sha256'\n[[files]]\nfile = 'a'\nhash = 'b'\npreserve = 1\n",
                "expected a boolean for key `files[0].preserve`"},
        Refusal{"HashInCapitals", "hash-format = 'sha256'\n[[files]]\nfile = 'a'\nHash = 'b'\n",
                "missing field `hash` for key `files[0]`"},
        Refusal{"FileBeforeHash", "hash-format = 'sha256'\n[[files]]\nmetafile = true\n",
                "missing field `file` for key `files[0]`"},
        Refusal{"RepeatedHash",
                "hash-format = 'sha256'\n[[files]]\nfile = 'a'\nhash = 'b'\nhash = 'c'\n",
                "line 5"},
        Refusal{"WrongKindBeforeMissing", "hash-format = 'sha256'\n[[files]]\nfile = 5\n",
                "invalid type: integer `5`, expected a string for key `files[0].file`"},
        Refusal{
            "SecondEntryFails",
            "hash-format = 'sha256'\n[[files]]\nfile = 'a'\nhash = 'b'\n[[files]]\nfile = 'c'\n",
            "missing field `hash` for key `files[1]`"},
        Refusal{"HashFormatNumber", "hash-format = 256\nfiles = []\n",
                "expected a string for key `hash-format`"},
        Refusal{"OptionalTextPositionMissing", "hash-format = 'x'\nfiles = [['a', 'b', true]]\n",
                "invalid type: boolean `true`, expected a string for key `files[0].hash-format`"},
        Refusal{"FilesBadBeforeMissingHashFormat", "files = [1]\n",
                "expected struct IndexFile for key `files[0]`"}),
    test::refusal_name);

// Both spellings must give equal records. A file's own hash-format stays nullopt when absent
// rather than taking the top-level value. metafile and preserve default to false. The hash keeps
// its capitals ("AA").
TEST(IndexToml, ArrayOfTablesAndInlineTablesReadTheSame) {
  const auto tables = parse_index_toml(
      "hash-format = \"sha256\"\n\n[[files]]\nfile = \"config/a.json\"\nhash = \"AA\"\n"
      "preserve = true\n\n[[files]]\nfile = \"mods/b.pw.toml\"\nhash = \"bb\"\nmetafile = true\n"
      "hash-format = \"sha1\"\n");
  const auto inline_tables = parse_index_toml(
      "hash-format = 'sha256'\nfiles = [\n  {file = 'config/a.json', hash = 'AA', preserve = "
      "true},\n"
      "  {file = 'mods/b.pw.toml', hash = 'bb', metafile = true, hash-format = 'sha1'},\n]\n");
  // One set of expectations runs over both results, so any difference between the two forms fails
  // here.
  for (const auto* r : {&tables, &inline_tables}) {
    ASSERT_TRUE(r->has_value()) << r->error();
    const auto& index = **r;
    EXPECT_EQ(index.hash_format, "sha256");
    ASSERT_EQ(index.files.size(), 2u);
    EXPECT_EQ(index.files[0].file, "config/a.json");
    EXPECT_EQ(index.files[0].hash, "AA");
    EXPECT_EQ(index.files[0].hash_format, std::nullopt);
    EXPECT_FALSE(index.files[0].metafile);
    EXPECT_TRUE(index.files[0].preserve);
    EXPECT_EQ(index.files[1].file, "mods/b.pw.toml");
    EXPECT_EQ(index.files[1].hash_format, "sha1");
    EXPECT_TRUE(index.files[1].metafile);
    EXPECT_FALSE(index.files[1].preserve);
  }
}

// An empty `files` array is accepted and gives no entries, unlike an absent one.
TEST(IndexToml, EmptyFilesGiveAnEmptyList) {
  auto r = parse_index_toml("hash-format = 'sha256'\nfiles = []\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->files.empty());
}

// Array entries read by position as file, hash, hash-format, metafile, preserve. Three elements
// are enough and the two flags then default to false. Elements past the fifth ('ignored', 9) are
// skipped. An empty hash-format string stays "" rather than becoming nullopt.
TEST(IndexToml, ArrayEntriesByPosition) {
  auto r = parse_index_toml(
      "hash-format = 'sha256'\nfiles = [\n  ['mods/a.jar', 'ab12', 'sha1'],\n"
      "  ['b', 'cd', 'sha512', true],\n  ['c', 'ef', '', true, true, 'ignored', 9],\n]\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->files.size(), 3u);
  EXPECT_EQ(r->files[0].file, "mods/a.jar");
  EXPECT_EQ(r->files[0].hash, "ab12");
  EXPECT_EQ(r->files[0].hash_format, "sha1");
  EXPECT_FALSE(r->files[0].metafile);
  EXPECT_FALSE(r->files[0].preserve);
  EXPECT_TRUE(r->files[1].metafile);
  EXPECT_FALSE(r->files[1].preserve);
  EXPECT_EQ(r->files[2].hash_format, "");
  EXPECT_TRUE(r->files[2].metafile);
  EXPECT_TRUE(r->files[2].preserve);
}

// Unknown keys are skipped at the top level (even nested arrays and tables) and inside entries
// (`alias`). Entries keep the index's order, so "z" stays before "a".
TEST(IndexToml, KeepsIndexOrderAndUnknownKeys) {
  auto r = parse_index_toml(
      "hash-format = 'sha256'\nunknown = {deep = [[1], {x = 2}]}\n"
      "[[files]]\nfile = 'z'\nhash = '1'\nalias = 5\n[[files]]\nfile = 'a'\nhash = '2'\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->files.size(), 2u);
  EXPECT_EQ(r->files[0].file, "z");
  EXPECT_EQ(r->files[1].file, "a");
}

}  // namespace
}  // namespace vantori
