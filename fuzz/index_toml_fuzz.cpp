/*
 * Feeds arbitrary bytes to parse_index_toml through the shared TOML fuzzing routine.
 */
#include "fuzz/toml_fuzz_common.hpp"
#include "pack/index_toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_toml_reader(vantori::parse_index_toml, data, size);
}
