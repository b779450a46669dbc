/*
 * Runs arbitrary bytes through the pack TOML reader with the shared fuzz body.
 */
#include "fuzz/toml_fuzz_common.hpp"
#include "pack/pack_toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_toml_reader(vantori::parse_pack_toml, data, size);
}
