/*
 * Checks how read_textures_document and read_textures_property turn a textures document, or its
 * base64 form, into a SkinEntry. The url is taken only when it is a string, and slim is set only
 * when the model is exactly "slim". Any document that fails to parse, carries trailing bytes other
 * than white space, or is not shaped as expected gives an empty url and slim false.
 */
#include <gtest/gtest.h>

#include "auth/textures_document.hpp"
#include "support/auth_fakes.hpp"

namespace vantori {
namespace {

// Input text paired with the url and slim flag expected back from it.
struct DocumentCase {
  const char* document;
  std::optional<std::string> url;
  bool slim;
};

TEST(TexturesDocument, ReadsTheSkinEntry) {
  const DocumentCase cases[] = {
      {R"({"textures":{"SKIN":{"url":"http://t/x"}}})", "http://t/x", false},
      {R"({"textures":{"SKIN":{"url":"http://t/x","metadata":{"model":"slim"}}}})", "http://t/x",
       true},
      // No url, but the entry is an object: the slim flag is still read.
      {R"({"textures":{"SKIN":{"metadata":{"model":"slim"}}}})", std::nullopt, true},
      {R"({"textures":{"SKIN":{"url":7,"metadata":{"model":"slim"}}}})", std::nullopt, true},
      {R"({"textures":{"SKIN":{"url":"u","metadata":{"model":"SLIM"}}}})", "u", false},
      {R"({"textures":{"SKIN":{"url":"u","metadata":{"model":"slim "}}}})", "u", false},
      {R"({"textures":{"SKIN":{"url":"u","metadata":{"model":true}}}})", "u", false},
      {R"({"textures":{"SKIN":{"url":"u","metadata":"slim"}})", std::nullopt, false},  // broken
      {R"({"textures":{"SKIN":{"url":"u","metadata":"slim"}}})", "u", false},
      {R"({"textures":{"SKIN":"u"}})", std::nullopt, false},
      {R"({"textures":[]})", std::nullopt, false},
      {R"({"textures":{"CAPE":{"url":"c"}}})", std::nullopt, false},
      {R"([{"textures":{"SKIN":{"url":"u"}}}])", std::nullopt, false},
      // Only white space may follow the value.
      {"{\"textures\":{\"SKIN\":{\"url\":\"u\"}}} \t\r\n", "u", false},
      {R"({"textures":{"SKIN":{"url":"u"}}} x)", std::nullopt, false},
      {R"({"textures":{"SKIN":{"url":"u"}}}{})", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const SkinEntry entry = read_textures_document(c.document);
    EXPECT_EQ(entry.url, c.url) << c.document;
    EXPECT_EQ(entry.slim, c.slim) << c.document;
  }
}

TEST(TexturesDocument, ANulByteAfterTheDocumentIsRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL and everything after it in the string; a plain literal
  // would stop at the NUL and pass only the bare document.
  for (const std::string& document : {"{\"textures\":{\"SKIN\":{\"url\":\"u\"}}}\0"s,
                                      "{\"textures\":{\"SKIN\":{\"url\":\"u\"}}}\0{}"s}) {
    const SkinEntry entry = read_textures_document(document);
    EXPECT_EQ(entry.url, std::nullopt);
    EXPECT_FALSE(entry.slim);
  }
}

TEST(TexturesDocument, PropertyIsDecodedStrictly) {
  const std::string doc =
      R"({"textures":{"SKIN":{"url":"http://t/x","metadata":{"model":"slim"}}}})";
  const std::string value = test::encode_base64(doc);
  const SkinEntry good = read_textures_property(value);
  EXPECT_EQ(good.url, "http://t/x");
  EXPECT_TRUE(good.slim);

  // Asserted so that dropping the last character removes padding rather than data.
  ASSERT_TRUE(value.ends_with("="));
  const SkinEntry unpadded = read_textures_property(value.substr(0, value.size() - 1));
  EXPECT_EQ(unpadded.url, std::nullopt);
  EXPECT_FALSE(unpadded.slim);

  // A single newline inserted after eight characters is enough to refuse the whole value.
  const SkinEntry lines = read_textures_property(value.substr(0, 8) + "\n" + value.substr(8));
  EXPECT_EQ(lines.url, std::nullopt);
  EXPECT_FALSE(lines.slim);
}

}  // namespace
}  // namespace vantori
