/*
 * Checks the digest helpers. digest_hex must give the same lowercase hex for a string and for the
 * equal byte vector under each DigestKind. md5_hex and hex_string are checked on fixed inputs, and
 * digests_equal must fold ASCII letters only.
 */
#include <gtest/gtest.h>

#include "net/digest.hpp"

namespace vantori {
namespace {

// Kind 0 gives 40 hex digits, kind 1 gives 64, and kinds 2 and 7 give the same 128-digit value.
TEST(Digest, KnownVectors) {
  const struct {
    std::uint8_t kind;
    std::string input;
    std::string hex;
  } cases[] = {
      {0, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {1, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {2, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {7, "",  // any kind but 0 and 1 means SHA-512
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {0, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {1, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    const auto kind = static_cast<DigestKind>(c.kind);
    EXPECT_EQ(digest_hex(kind, c.input), c.hex) << int{c.kind};
    const std::vector<std::uint8_t> bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(digest_hex(kind, bytes), c.hex) << int{c.kind};
  }
}

TEST(Digest, Md5) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("OfflinePlayer:Steve"), "5627dd98e6bebc21f8a8e92344183641");
}

TEST(Digest, HexStringIsLowerCaseWithLeadingZeros) {
  const std::vector<std::uint8_t> bytes{0x00, 0x0a, 0xff, 0x10};
  // Each byte becomes exactly two lowercase digits, so 0x00 gives "00" and 0x0a gives "0a". An
  // empty input gives an empty string.
  EXPECT_EQ(hex_string(bytes), "000aff10");
  EXPECT_EQ(hex_string({}), "");
}

TEST(Digest, EqualIgnoresAsciiCaseOnly) {
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"abcdef01", "ABCDEF01", true},
      {"abc", "abc", true},
      {"abc", "abcd", false},
      {"abc", "abd", false},
      {"", "", true},
      {"a\xC3\xA9", "A\xC3\xA9", true},
      {"g", "G", true},
      {"\xC3\xA9", "\xC3\x89", false},
  };
  for (const auto& c : cases) EXPECT_EQ(digests_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
}

}  // namespace
}  // namespace vantori
