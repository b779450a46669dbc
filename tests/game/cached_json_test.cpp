#include "game/cached_json.hpp"

#include <gtest/gtest.h>

#include "net/write_file.hpp"
#include "support/fixtures.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::TestServer;

TEST(LoadOrFetchJson, ACachedDocumentIsReturnedWithoutARequest) {
  TestServer server;
  TempDir dir;
  const auto cache = dir.path() / "v" / "doc.json";
  ASSERT_TRUE(write_file(cache, std::string_view(R"({"b": 1, "a": [true]})")));
  for (const std::string url : {std::string(), server.url("/other.json")}) {
    auto doc = load_or_fetch_json(url, cache);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(*doc, json::parse(R"({"a": [true], "b": 1})"));
  }
  EXPECT_EQ(server.request_count(), 0U);
  // The cached text is left as it was.
  EXPECT_EQ(read_file(cache), R"({"b": 1, "a": [true]})");
}

TEST(LoadOrFetchJson, AMissingOrBrokenCacheIsFetchedAndWrittenCompact) {
  TestServer server;
  server.serve("/doc.json", "{\n  \"z\": \"é\",\n  \"a\": {\"y\": 1, \"b\": null}\n}",
               "application/json");
  const std::string broken[] = {"", R"({"z": "é", "a": {"y")", "not json", "{\"a\": \"\xff\"}"};
  for (const std::string& before : broken) {
    TempDir dir;
    const auto cache = dir.path() / "deep" / "folder" / "doc.json";
    if (!before.empty()) ASSERT_TRUE(write_file(cache, std::string_view(before)));
    auto doc = load_or_fetch_json(server.url("/doc.json"), cache);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ((*doc)["z"], "é");
    EXPECT_EQ(read_file(cache), R"({"a":{"b":null,"y":1},"z":"é"})") << before;
  }
  EXPECT_EQ(server.request_count("/doc.json"), std::size(broken));
}

TEST(LoadOrFetchJson, ACacheWithANulByteAfterTheDocumentIsFetchedAgain) {
  TestServer server;
  server.serve("/doc.json", "[1]", "application/json");
  TempDir dir;
  const auto cache = dir.path() / "doc.json";
  ASSERT_TRUE(write_file(cache, std::string_view("[2]\0[3]", 7)));
  auto doc = load_or_fetch_json(server.url("/doc.json"), cache);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(*doc, json::array({1}));
  EXPECT_EQ(read_file(cache), "[1]");
}

TEST(LoadOrFetchJson, AFolderInTheCachesPlaceIsFetchedAgain) {
  TestServer server;
  server.serve("/doc.json", "[1]", "application/json");
  TempDir dir;
  const auto cache = dir.path() / "doc.json";
  std::filesystem::create_directories(cache);
  // Fetched, then the write over the folder fails: a text, never an exception.
  auto doc = load_or_fetch_json(server.url("/doc.json"), cache);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), write_file(cache, std::string_view("[1]")).error());
  EXPECT_EQ(server.request_count("/doc.json"), 1U);
}

TEST(LoadOrFetchJson, FetchAndWriteFailuresPassTheirTexts) {
  TestServer server;
  server.serve("/missing.json", "not here", "text/plain", 404);
  server.serve("/doc.json", "[1]", "application/json");
  TempDir dir;

  auto missing = load_or_fetch_json(server.url("/missing.json"), dir.path() / "a.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "HTTP 404: not here");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.json"));

  // The cache's folder is a file: the write fails and the document is dropped.
  ASSERT_TRUE(write_file(dir.path() / "plain", std::string_view("x")));
  const auto cache = dir.path() / "plain" / "doc.json";
  auto unwritable = load_or_fetch_json(server.url("/doc.json"), cache);
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), write_file(cache, std::string_view("[1]")).error());

  // A broken cache with the empty address fails with the HTTP client's own text.
  ASSERT_TRUE(write_file(dir.path() / "broken.json", std::string_view("{")));
  auto empty = load_or_fetch_json("", dir.path() / "broken.json");
  ASSERT_FALSE(empty);
  EXPECT_FALSE(empty.error().empty());
}

}  // namespace
}  // namespace vantori
