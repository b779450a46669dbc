// The UTF-8 check over texts whose broken or several-byte sequences sit at every place of the
// eight-byte runs it skips through, the two ways of replacing broken bytes, and where a
// character starts when read from behind.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantori {
namespace {

TEST(Utf8, SequencesAnywhereInLongAsciiRuns) {
  struct Case {
    std::string sequence;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"\xc3\xb1", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x8e\xae", true},
      {"\x80", false},
      {"\xc3", false},
      {"\xc0\xaf", false},
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
      {"\xff", false},
      {"\xe2\x82", false},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before < 20; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + c.sequence + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), c.valid) << before << " " << after << " " << c.sequence;
      }
    }
  }
}

TEST(Utf8, BrokenBytesReplacedPerSubpartOrEachByte) {
  const std::string r = "\xef\xbf\xbd";
  struct Case {
    std::string bytes, per_subpart, each_byte;
  };
  const Case cases[] = {
      {"a\xc3\xb1-", "a\xc3\xb1-", "a\xc3\xb1-"},
      {"a\xe2\x82/", "a" + r + "/", "a" + r + r + "/"},
      {"\xf0\x9f\x8e", r, r + r + r},
      {"\x80\x80", r + r, r + r},
      {"\xed\xa0\x80", r + r + r, r + r + r},
      {"\xc3/\xff", r + "/" + r, r + "/" + r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.per_subpart) << c.bytes;
    EXPECT_EQ(to_valid_utf8(c.bytes, BrokenBytes::EachByte), c.each_byte) << c.bytes;
  }
}

TEST(Utf8, CharacterStartsAsReadFromTheFront) {
  const std::string texts[] = {
      "a\xc3\xb1-\xe2\x82\xac\xf0\x9f\x8e\xae",
      "\x80\x80\xc3\xb1\xb1\xf0\x9f\x8e/\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80\xe2\x82",
      "\xf0\x9f\x8e\xae\xae\x80\x80\xe0\x80\xbf\xe0\xa0\xbf\xff\xfe\xc3",
  };
  for (const std::string& text : texts) {
    // Read from the front: a well-formed sequence is one character, any other byte one more.
    std::vector<std::size_t> starts(text.size());
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = std::max<std::size_t>(1, utf8_sequence_length(text, i));
      for (std::size_t k = 0; k < n; ++k) starts[i + k] = i;
      i += n;
    }
    const std::string whole = to_valid_utf8(text, BrokenBytes::EachByte);
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      const std::size_t start = utf8_character_start(text, pos);
      EXPECT_EQ(start, starts[pos]) << "byte " << pos << " of " << text;
      EXPECT_TRUE(whole.ends_with(to_valid_utf8(text.substr(start), BrokenBytes::EachByte)))
          << "from byte " << start << " of " << text;
    }
  }
}

}  // namespace
}  // namespace vantori
