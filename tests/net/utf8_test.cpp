// The UTF-8 check over texts whose broken or several-byte sequences sit at every place of the
// eight-byte runs it skips through.
#include "net/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vantori
