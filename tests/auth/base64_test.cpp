#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "auth/base64.hpp"
#include "support/auth_fakes.hpp"

namespace vantori {
namespace {

std::optional<std::string> decode(std::string_view text) {
  auto bytes = decode_base64_strict(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, DecodesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode(text), bytes) << text;
}

TEST(Base64, RefusesEveryLooseForm) {
  const char* cases[] = {
      "Zg=",         // final "=" removed: not a whole group
      "Zg",          // no padding at all
      "Zm9v\nYg==",  // broken into lines
      "Zm9vYg==\n",  // trailing line break
      "Zm9v Yg==",   // space
      " Zm9v",       // leading space
      "Zh==",        // unused low bits of the last character not zero
      "Zm9=",        // same with one "="
      "Zg==Zm9v",    // padding before the end
      "Zg=a",        // "=" followed by data
      "Z===",        // three "="
      "====",        // padding only
      "Zm-v",        // URL-safe alphabet
      "Zm_v",        "Zm9v\r",
      "Zm9\xc3\xa9",  // non-ASCII byte
  };
  for (const char* text : cases) EXPECT_EQ(decode(text), std::nullopt) << text;
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t len = 0; len <= all.size(); len += 37) {
    const std::string part = all.substr(0, len);
    EXPECT_EQ(decode(test::encode_base64(part)), part) << len;
  }
}

}  // namespace
}  // namespace vantori
