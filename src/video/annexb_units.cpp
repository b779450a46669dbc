#include "video/annexb_units.hpp"

#include <cstddef>

namespace vantori {

namespace {

// Index of the first 00 00 01 that begins at or after `from`, or the stream's size.
std::size_t find_start_code(std::span<const std::uint8_t> s, std::size_t from) {
  for (std::size_t i = from + 2; i < s.size(); ++i) {
    if (s[i] == 0x01 && s[i - 1] == 0x00 && s[i - 2] == 0x00) return i - 2;
  }
  return s.size();
}

}  // namespace

std::vector<std::span<const std::uint8_t>> annexb_units(std::span<const std::uint8_t> stream) {
  std::vector<std::span<const std::uint8_t>> units;
  std::size_t begin = find_start_code(stream, 0);
  while (begin < stream.size()) {
    // The next start code's zeros come after this one's 01.
    const std::size_t end = find_start_code(stream, begin + 3);
    units.push_back(stream.subspan(begin, end - begin));
    begin = end;
  }
  return units;
}

}  // namespace vantori
