// How one whole JSON document is read into a tree: "-0" keeps its sign, so a tree written back
// out reads as the text did.
#include "net/json_document.hpp"

#include <gtest/gtest.h>

#include <string>

#include "net/json_members.hpp"
#include "text/utf8.hpp"

namespace vantori {
namespace {

TEST(JsonDocument, MinusZeroStaysASignedNumberWrittenBack) {
  struct Case {
    const char* text;
    const char* written;  // the tree written back out
  };
  const Case cases[] = {
      {"-0", "-0.0"},
      {"[0, -0, -0.0, -0e0, -1, -01]", ""},  // "-01" is no number: refused
      {"[0, -0, -0.0, -1]", "[0,-0.0,-0.0,-1]"},
      {R"({"a": {"size": -0}, "b": "-0"})", R"({"a":{"size":-0.0},"b":"-0"})"},
  };
  for (const auto& c : cases) {
    const auto tree = parse_json_document(c.text);
    if (*c.written == '\0') {
      EXPECT_FALSE(tree) << c.text;
      continue;
    }
    ASSERT_TRUE(tree) << c.text << ": " << tree.error();
    EXPECT_EQ(tree->dump(), c.written) << c.text;
    const auto again = parse_json_document(tree->dump());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->dump(), c.written) << c.text;
  }
  // So no reader of the tree takes it for a whole number.
  EXPECT_EQ(whole_number(*parse_json_document("-0")), std::nullopt);
  EXPECT_EQ(whole_number(*parse_json_document("0")), 0u);
}

// The reader's message quotes the bytes it read last: cut inside a character, they still make
// a text that can be shown.
TEST(JsonDocument, ARefusalIsWellFormedTextWhereverTheDocumentBreaks) {
  for (const std::string text :
       {"404\xEF\xBF\xBD", "[\"a\xC3", "\xF0\x9F\x98", "{\"\xE2\x82\": 1}"}) {
    const auto tree = parse_json_document(text);
    ASSERT_FALSE(tree) << text;
    EXPECT_TRUE(is_valid_utf8(tree.error())) << tree.error();
  }
}

}  // namespace
}  // namespace vantori
