// One body for the three TOML reader targets: arbitrary bytes in, a record or a message out,
// never a crash, a hang or an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

template <class Reader>
int fuzz_toml_reader(Reader read, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = read(text);
  if (record) {
    auto copy = *record;  // copies own every text, the kept TOML values included
    (void)copy;
  } else {
    volatile std::size_t length = record.error().size();
    (void)length;
  }
  return 0;
}
