// One row of a refusal table for the pack's TOML readers: the text and a part of the message
// that the first fault must give.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace vantori::test {

struct Refusal {
  const char* name;
  std::string text;
  const char* error;
};

template <class Parse>
void expect_refusal(Parse parse, const Refusal& row) {
  auto r = parse(row.text);
  ASSERT_FALSE(r.has_value()) << row.name;
  EXPECT_NE(r.error().find(row.error), std::string::npos) << r.error();
}

inline std::string refusal_name(const ::testing::TestParamInfo<Refusal>& info) {
  return info.param.name;
}

}  // namespace vantori::test
