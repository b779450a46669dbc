// Feeds arbitrary bytes to the pack-state.json reader: it must give a State or a message, never
// crash, hang or read out of bounds; whatever it accepts must survive writing and reading back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pack/pack_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = vantori::parse_pack_state(text);
  if (!state) return 0;
  const auto again = vantori::parse_pack_state(vantori::pack_state_to_json(*state));
  if (!again || !(*again == *state)) std::abort();
  return 0;
}
