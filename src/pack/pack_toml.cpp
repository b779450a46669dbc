/*
 * Tells the TOML record reader how pack.toml maps onto PackToml and IndexRef, filling the index's
 * `file`, `hash-format` and `hash` keys and the `versions` table. parse_pack_toml returns the
 * reader's record or its message unchanged.
 */
#include "pack/pack_toml.hpp"

#include "pack/toml_record_reader.hpp"

namespace vantori::records {

template <>
struct RecordSpec<IndexRef> {
  static constexpr std::string_view name = "struct IndexRef";
  static constexpr auto fields =
      std::tuple{field("file", &IndexRef::file), field("hash-format", &IndexRef::hash_format),
                 field("hash", &IndexRef::hash)};
};

template <>
struct RecordSpec<PackToml> {
  static constexpr std::string_view name = "struct PackToml";
  static constexpr auto fields =
      std::tuple{field("index", &PackToml::index), field("versions", &PackToml::versions)};
};

}  // namespace vantori::records

namespace vantori {

std::expected<PackToml, std::string> parse_pack_toml(std::string_view text) {
  return toml_record::read_document<PackToml>(text);
}

}  // namespace vantori
