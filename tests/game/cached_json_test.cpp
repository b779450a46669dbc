/*
 * Tests the cache-or-fetch loaders. A cached JSON file that reads within the text limit is
 * returned without contacting the server. A missing, broken, oversized or non-regular cache is
 * fetched from the address, written back as compact JSON with sorted keys, and returned. Fetch and
 * write failures come back as error text rather than exceptions. The asset-index loader is checked
 * against the tree loader for the same requests, written files, errors and objects.
 */
#include "game/cached_json.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "net/http.hpp"
#include "net/write_file.hpp"
#include "support/fixtures.hpp"
#include "support/non_regular_file.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::TestServer;

// A cache that reads wins even with an empty address, and no request is made. The results are
// compared as JSON values, so the cached key order does not matter.
TEST(LoadOrFetchJson, ACachedDocumentIsReturnedWithoutARequest) {
  TestServer server;
  TempDir dir;
  const auto cache = dir.path() / "v" / "doc.json";
  ASSERT_TRUE(write_file(cache, std::string_view(R"({"b": 1, "a": [true]})")));
  for (const std::string& url : {std::string(), server.url("/other.json")}) {
    auto doc = load_or_fetch_json(url, cache);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(*doc, json::parse(R"({"a": [true], "b": 1})"));
  }
  EXPECT_EQ(server.request_count(), 0U);
  // The cached text is left as it was.
  EXPECT_EQ(read_file(cache), R"({"b": 1, "a": [true]})");
}

// The served text is pretty-printed, but the cache is rewritten compact with keys sorted. Each
// broken cache costs one request: the empty entry writes no file, and the others are a cut-off
// object, plain text and an invalid UTF-8 byte, giving four requests in all.
TEST(LoadOrFetchJson, AMissingOrBrokenCacheIsFetchedAndWrittenCompact) {
  TestServer server;
  server.serve("/doc.json", "{\n  \"z\": \"é\",\n  \"a\": {\"y\": 1, \"b\": null}\n}",
               "application/json");
  const std::string broken[] = {"", R"({"z": "é", "a": {"y")", "not json", "{\"a\": \"\xff\"}"};
  for (const std::string& before : broken) {
    TempDir dir;
    const auto cache = dir.path() / "deep" / "folder" / "doc.json";
    if (!before.empty()) {
      ASSERT_TRUE(write_file(cache, std::string_view(before)));
    }
    auto doc = load_or_fetch_json(server.url("/doc.json"), cache);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ((*doc)["z"], "é");
    EXPECT_EQ(read_file(cache), R"({"a":{"b":null,"y":1},"z":"é"})") << before;
  }
  EXPECT_EQ(server.request_count("/doc.json"), std::size(broken));
}

// A NUL byte after a valid document makes the whole cache unusable, so it is fetched again and
// overwritten.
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

// A folder at the cache path is fetched over, but writing fails. The error must be exactly what
// write_file reports for that path.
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

// Reading a pipe, socket or device could block, so the load must return within 10 seconds. The
// release callback is there to unblock it if it does not. The fetched copy then takes the special
// file's place.
TEST(LoadOrFetchJson, APipeSocketOrDeviceInTheCachesPlaceIsFetchedAgainAtOnce) {
  using test::NonRegularFile;
  TestServer server;
  server.serve("/doc.json", "[1]", "application/json");
  for (const auto kind : NonRegularFile::kinds()) {
    if (kind == NonRegularFile::Kind::folder) continue;  // the write over it fails, see above
    SCOPED_TRACE(NonRegularFile::name(kind));
    TempDir dir;
    const auto cache = dir.path() / "versions" / "doc.json";
    NonRegularFile file(kind, cache);
    // Kinds that cannot be made on this system are skipped.
    if (!file.made()) continue;
    server.reset_counts();
    std::expected<json, std::string> doc;
    EXPECT_TRUE(test::returns_within(
        std::chrono::seconds(10), [&] { doc = load_or_fetch_json(server.url("/doc.json"), cache); },
        [&] { file.release(); }));
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(*doc, json::array({1}));
    EXPECT_EQ(server.request_count("/doc.json"), 1U);
    EXPECT_EQ(read_file(cache), "[1]") << "the written copy takes the place";
  }
}

// A cache is read up to the text limit its fetch had; a longer one, a 64 GiB sparse file too, is
// fetched again and replaced, by the tree's road and by the asset index's.
TEST(LoadOrFetchJson, ACacheBeyondTheTextLimitIsFetchedAgain) {
  TestServer server;
  server.serve("/index.json", R"({"objects": {"a": {"hash": "aa", "size": 1}}})",
               "application/json");
  const std::string cached = R"({"objects":{"c":{"hash":"cc","size":3}}})";
  const std::string fetched = R"({"objects":{"a":{"hash":"aa","size":1}}})";
  // Pads the cached text with trailing spaces to exactly size bytes, which keeps it valid JSON.
  // The size must be at least cached.size().
  const auto padded = [&](std::size_t size) {
    return cached + std::string(size - cached.size(), ' ');
  };
  using Load = std::function<std::string(const std::string&, const std::filesystem::path&)>;
  // Returns the first key under "objects", or the error text, so one comparison covers both
  // outcomes.
  const Load tree = [](const std::string& url, const std::filesystem::path& cache) {
    const auto doc = load_or_fetch_json(url, cache);
    return doc ? (*doc)["objects"].begin().key() : doc.error();
  };
  // The asset-index counterpart of tree: the name of the first object, or the error text.
  const Load objects = [](const std::string& url, const std::filesystem::path& cache) {
    const auto index = load_or_fetch_asset_index(url, cache);
    return index ? std::string((*index)[0].name) : index.error();
  };
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none = a sparse file of 64 GiB
    std::string object;               // the one object of the document given
  };
  // At exactly k_text_limit bytes the cache is read and gives "c". One byte more is fetched again
  // and gives "a". The 64 GiB sparse file is also fetched again.
  const Case cases[] = {
      {"at the limit", padded(k_text_limit), "c"},
      {"one byte beyond", padded(k_text_limit + 1), "a"},
      {"64 GiB", std::nullopt, "a"},
  };
  for (const auto& c : cases) {
    for (const Load& load : {tree, objects}) {
      SCOPED_TRACE(c.name);
      TempDir dir;
      const auto cache = dir.path() / "indexes" / "5.json";
      if (c.text) {
        ASSERT_TRUE(write_file(cache, std::string_view(*c.text)));
      } else {
        test::write_sparse_file(cache, std::uintmax_t{64} << 30);
      }
      server.reset_counts();
      EXPECT_EQ(load(server.url("/index.json"), cache), c.object);
      // A fetch happens exactly when the expected object comes from the server's document.
      const bool fetches = c.object == "a";
      EXPECT_EQ(server.request_count("/index.json"), fetches ? 1U : 0U);
      if (fetches) EXPECT_EQ(read_file(cache), fetched);
    }
  }
}

// A 404 gives "HTTP 404: " plus the body and writes nothing. A file where the cache's folder
// should be makes the write fail with write_file's own text. An empty address with a broken cache
// fails with a non-empty text.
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

// Runs `work` on a thread with the stack that macOS gives secondary threads (512 KiB).
void on_a_small_stack(const std::function<void()>& work) {
  // Uses pthreads because std::thread cannot set a stack size. The ASSERTs return early from this
  // void helper on failure.
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread{};
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // The callable's address goes through void* and is cast back in body. It stays valid because the
  // join below waits for the thread.
  ASSERT_EQ(::pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
  ::pthread_attr_destroy(&attr);
  ::pthread_join(thread, nullptr);
}

// The fetched body nests 100000 arrays. On a 512 KiB stack it must fail with the address-prefixed
// text and write no cache, rather than crash.
TEST(LoadOrFetchJson, AHostileDeeplyNestedAnswerIsRefusedOnAWorkersStack) {
  // Written back out, 100,000 nested arrays would take far more stack than a worker has.
  TestServer server;
  server.serve("/deep.json", std::string(100000, '[') + std::string(100000, ']'),
               "application/octet-stream");
  TempDir dir;
  const auto cache = dir.path() / "deep.json";
  std::expected<nlohmann::json, std::string> doc;
  on_a_small_stack([&] { doc = load_or_fetch_json(server.url("/deep.json"), cache); });
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().starts_with(server.url("/deep.json") + ": ")) << doc.error();
  EXPECT_FALSE(std::filesystem::exists(cache));
}

// The asset index goes the same road without a JSON tree: cached, fetched, written, failed.
TEST(LoadOrFetchAssetIndex, TakesTheRoadOfLoadOrFetchJson) {
  TestServer server;
  server.serve("/index.json", R"({"objects": {"b": {"hash": "bb", "size": 2}, "a": {}}})",
               "application/json");
  server.serve("/missing.json", "not here", "text/plain", 404);
  // The cache states are: none, valid, cut off, and holding an invalid byte. Each is tried with an
  // address that serves and one that gives 404.
  const std::string caches[] = {"", R"({"objects": {"c": {"hash": "cc"}}})", R"({"objects": {)",
                                "{\"objects\": {\"a\": \"\xff\"}}"};
  for (const std::string& before : caches) {
    for (const std::string path : {"/index.json", "/missing.json"}) {
      TempDir dir;
      const auto tree_cache = dir.path() / "tree" / "index.json";
      const auto objects_cache = dir.path() / "objects" / "index.json";
      for (const auto& cache : {tree_cache, objects_cache}) {
        if (!before.empty()) {
          ASSERT_TRUE(write_file(cache, std::string_view(before)));
        }
      }
      server.reset_counts();
      const auto tree = load_or_fetch_json(server.url(path), tree_cache);
      const auto requests = server.request_count();
      const auto objects = load_or_fetch_asset_index(server.url(path), objects_cache);
      // The asset road makes as many requests as the tree road, so the total doubles.
      EXPECT_EQ(server.request_count(), 2 * requests) << before << path;
      ASSERT_EQ(tree.has_value(), objects.has_value()) << before << path;
      // Both roads must leave the same text at their cache paths.
      EXPECT_EQ(read_file(objects_cache), read_file(tree_cache)) << before << path;
      if (!tree) {
        EXPECT_EQ(objects.error(), tree.error());
        continue;
      }
      // The expected objects come from AssetIndex::of over the tree, and name, hash and size are
      // compared one object at a time.
      const AssetIndex expected = AssetIndex::of(*tree);
      ASSERT_EQ(objects->size(), expected.size()) << before << path;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*objects)[i].name, expected[i].name);
        EXPECT_EQ((*objects)[i].hash, expected[i].hash);
        EXPECT_EQ((*objects)[i].size, expected[i].size);
      }
    }
  }
}

}  // namespace
}  // namespace vantori
