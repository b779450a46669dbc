// Feeds arbitrary bytes to the launcher.json reader: it must give settings or nothing, never
// crash, hang or read out of bounds; what it accepts must be written and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto settings = vantori::parse_settings(text);
  if (!settings) return 0;
  const std::string written = vantori::settings_to_json(*settings);
  const auto again = vantori::parse_settings(written);
  if (!again || vantori::settings_to_json(*again) != written) std::abort();
  return 0;
}
