#include "game/asset_index.hpp"

#include <gtest/gtest.h>

#include "net/json_document.hpp"

namespace vantori {
namespace {

// name=hash:size per object, in the order read; "-" for a missing or unusable member.
std::string listing(const AssetIndex& index) {
  std::string text;
  for (std::size_t i = 0; i < index.size(); ++i) {
    const auto object = index[i];
    if (!text.empty()) text += ' ';
    text += std::string(object.name) + "=" + std::string(object.hash.value_or("-")) + ":" +
            (object.size ? std::to_string(*object.size) : "-");
  }
  return text;
}

TEST(AssetIndex, ReadsWhatAJsonTreeOfTheIndexHolds) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"objects": {"b": {"hash": "bb", "size": 2}, "a": {"hash": "aa", "size": 1}}})",
       "a=aa:1 b=bb:2"},
      // A repeated name, "hash" or "size" keeps its last value, in the first name's place.
      {R"({"objects": {"b": {"hash": "b1"}, "a": {"hash": "aa"}, "b": {"hash": "b2", "size": 3}}})",
       "a=aa:- b=b2:3"},
      {R"({"objects": {"a": {"hash": "x1", "hash": "x2", "size": 1, "size": -1}}})", "a=x2:-"},
      // Only whole numbers of 0 or more are sizes; only texts are hashes.
      {R"({"objects": {"a": {"hash": 5, "size": 1.0}, "b": {"hash": null, "size": 1e3},
           "c": {"hash": ["cc"], "size": 18446744073709551616}, "d": {"size": 0}}})",
       "a=-:- b=-:- c=-:- d=-:0"},
      // A sign makes no size, "-0" included (the tree holds it as the number -0.0).
      {R"({"objects": {"a": {"size": -0}, "b": {"size": -1}, "c": {"size": -9223372036854775808}}})",
       "a=-:- b=-:- c=-:-"},
      // An object that is not an object has neither; nested values are passed over.
      {R"({"objects": {"a": "aa", "b": [{"hash": "bb"}], "c": {"x": {"hash": "no"}, "hash": "cc"}}})",
       "a=-:- b=-:- c=cc:-"},
      // The last "objects" counts, and only at the top.
      {R"({"objects": {"a": {"hash": "aa"}}, "objects": {"b": {"hash": "bb"}}})", "b=bb:-"},
      {R"({"objects": {"a": {"hash": "aa"}}, "objects": []})", ""},
      {R"({"x": {"objects": {"a": {"hash": "aa"}}}})", ""},
      {R"([{"objects": {"a": {"hash": "aa"}}}])", ""},
      {R"("objects")", ""},
      // Names and hashes are read unescaped, in byte order of the names.
      {R"({"objects": {"\u00e9": {"hash": "\u0061b"}, "Z": {"hash": "zz"}, "e": {"hash": "ee"}}})",
       "Z=zz:- e=ee:- é=ab:-"},
  };
  for (const auto& [text, expected] : cases) {
    const auto index = AssetIndex::parse(text);
    ASSERT_TRUE(index) << text << ": " << index.error();
    EXPECT_EQ(listing(*index), expected) << text;
    // The same as the tree the other cached documents are read into.
    EXPECT_EQ(listing(AssetIndex::of(*parse_json_document(text))), expected) << text;
  }
}

TEST(AssetIndex, RefusesWhatTheJsonReaderRefuses) {
  const std::string broken[] = {"",
                                R"({"objects": {"a": {"hash": "aa"})",
                                "{\"objects\": {\"a\": {\"hash\": \"\xff\"}}}",
                                R"({"objects": {}} x)",
                                std::string("{\"objects\": {}}\0{}", 17),
                                std::string(200, '[') + std::string(200, ']')};
  for (const std::string& text : broken) {
    const auto index = AssetIndex::parse(text);
    ASSERT_FALSE(index) << text;
    EXPECT_EQ(index.error(), parse_json_document(text).error()) << text;
  }
}

}  // namespace
}  // namespace vantori
