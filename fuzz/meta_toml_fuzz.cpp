/*
 * Feeds arbitrary bytes to parse_meta_toml through the shared TOML fuzzing routine.
 */
#include "fuzz/toml_fuzz_common.hpp"
#include "pack/meta_toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_toml_reader(
      [](std::string_view text) {
        auto meta = vantori::parse_meta_toml(text);
        // Each record the reader accepts also goes through the file id lookup.
        if (meta) (void)vantori::curseforge_file_id(*meta);
        return meta;
      },
      data, size);
}
