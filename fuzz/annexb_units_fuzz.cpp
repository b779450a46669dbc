// Feeds arbitrary bytes to the Annex B unit walk: it must never read out of bounds, and its
// units must be exactly the stretches between the start codes that a plain scan finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "video/annexb_units.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  std::vector<std::size_t> starts;  // where each 00 00 01 begins
  for (std::size_t i = 0; i + 2 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) starts.push_back(i);
  }
  const auto units = vantori::annexb_units(stream);
  if (units.size() != starts.size()) std::abort();
  for (std::size_t k = 0; k < units.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
    if (units[k].data() != data + starts[k] || units[k].size() != end - starts[k]) std::abort();
  }
  return 0;
}
