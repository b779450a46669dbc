// The unit walk over Annex B streams: where units begin and end.
#include "video/annexb_units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "embedded/background_h264.hpp"

namespace vantori {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One table row: an input stream and the units expected from it, each written with its leading
// three-byte start code.
struct WalkCase {
  std::string name;
  Bytes stream;
  std::vector<Bytes> units;
};

// Copies each unit into its own byte vector, so results compare by value with a case's expected
// units, and checks that every view lies inside the stream.
std::vector<Bytes> walk(const Bytes& stream) {
  std::vector<Bytes> out;
  for (const auto unit : annexb_units(stream)) {
    // Every unit is a view into the stream itself.
    EXPECT_GE(unit.data(), stream.data());
    EXPECT_LE(unit.data() + unit.size(), stream.data() + stream.size());
    out.emplace_back(unit.begin(), unit.end());
  }
  return out;
}

TEST(AnnexbUnits, SplitsAtStartCodes) {
  const std::vector<WalkCase> cases = {
      {"three-byte start codes",
       {0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB},
       {{0, 0, 1, 0x67, 0xAA}, {0, 0, 1, 0x68, 0xBB}}},
      {"four-byte start codes: the extra zero ends the unit before",
       {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB},
       {{0, 0, 1, 0x67, 0xAA, 0}, {0, 0, 1, 0x68, 0xBB}}},
      {"mixed start codes",
       {0, 0, 1, 0x65, 0, 0, 0, 1, 0x41, 0, 0, 1, 0x41},
       {{0, 0, 1, 0x65, 0}, {0, 0, 1, 0x41}, {0, 0, 1, 0x41}}},
      {"trailing unit runs to the last byte, zeros included",
       {0, 0, 1, 0x65, 0x11, 0, 0},
       {{0, 0, 1, 0x65, 0x11, 0, 0}}},
      {"bytes before the first start code belong to no unit",
       {0xFF, 0x00, 0xFE, 0x00, 0x01, 0, 0, 1, 0x65},
       {{0, 0, 1, 0x65}}},
      {"garbage between units stays with the unit before",
       {0, 0, 1, 0x65, 0xFF, 0x00, 0x01, 0x00, 0xFE, 0x01, 0, 0, 1, 0x41},
       {{0, 0, 1, 0x65, 0xFF, 0x00, 0x01, 0x00, 0xFE, 0x01}, {0, 0, 1, 0x41}}},
      {"a run of zeros before a start code",
       {0xAB, 0, 0, 0, 0, 0, 1, 0x67, 0, 0, 0, 0, 1, 0x68},
       {{0, 0, 1, 0x67, 0, 0}, {0, 0, 1, 0x68}}},
      {"a start code as the very last bytes",
       {0, 0, 1, 0x65, 0, 0, 1},
       {{0, 0, 1, 0x65}, {0, 0, 1}}},
      {"start codes back to back", {0, 0, 1, 0, 0, 1, 0x65}, {{0, 0, 1}, {0, 0, 1, 0x65}}},
      {"one zero before 01 is no start code",
       {0, 0, 1, 0x65, 0, 1, 0x41},
       {{0, 0, 1, 0x65, 0, 1, 0x41}}},
      {"no start code", {0, 0, 0, 0xFF, 0, 1}, {}},
      {"empty stream", {}, {}},
  };
  for (const WalkCase& c : cases) {
    // The case's name goes into the failure message, since the loop has no SCOPED_TRACE.
    EXPECT_EQ(walk(c.stream), c.units) << c.name;
  }
}

// Leading 0,0,0,1: its first zero precedes the three-byte code, so it belongs to no unit and the
// first view begins at offset 1.
TEST(AnnexbUnits, StreamBeginningWithFourByteStartCodeStartsAtSecondByte) {
  const Bytes stream = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68};
  const auto units = annexb_units(stream);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].data(), stream.data() + 1);
  // The last unit, 0,0,1,0x68, ends exactly at the stream's end.
  EXPECT_EQ(units[1].data() + units[1].size(), stream.data() + stream.size());
}

TEST(AnnexbUnits, EmbeddedStreamHoldsParameterSetsBannerAndPictures) {
  const auto stream = embedded::background_h264();
  const auto units = annexb_units(stream);
  ASSERT_EQ(units.size(), 243u);
  std::vector<int> types;
  // One skipped byte is allowed for: with 0,0,0,1 first, units[0] begins at data()+1 and total
  // starts at 1; more bytes before the first start code would leave the sum short.
  std::size_t total = stream.data() == units[0].data() ? 0 : 1;  // a leading 4-byte zero
  for (const auto unit : units) {
    // Byte 3 follows the 0,0,1 start code; its low five bits are the H.264 NAL unit type (7 SPS, 8
    // PPS, 6 SEI, 5 IDR slice, 1 non-IDR slice).
    types.push_back(unit[3] & 0x1F);
    total += unit.size();
  }
  EXPECT_EQ(total, stream.size());
  EXPECT_EQ((std::vector<int>(types.begin(), types.begin() + 4)), (std::vector<int>{7, 8, 6, 5}));
  // 4 leading units plus 239 of type 1 make all 243, so no other type follows the first four.
  EXPECT_EQ(std::count(types.begin() + 4, types.end(), 1), 239);
}

}  // namespace
}  // namespace vantori
