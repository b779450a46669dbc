/*
 * Maps the pack index's TOML keys onto IndexFile and IndexToml through RecordSpec specializations,
 * which the generic TOML record reader uses to fill each field by its key; parse_index_toml only
 * hands the text to that reader and returns its record or its message unchanged.
 */
#include "pack/index_toml.hpp"

#include "pack/toml_record_reader.hpp"

namespace vantori::records {

template <>
struct RecordSpec<IndexFile> {
  static constexpr std::string_view name = "struct IndexFile";
  static constexpr auto fields =
      std::tuple{field("file", &IndexFile::file), field("hash", &IndexFile::hash),
                 field("hash-format", &IndexFile::hash_format),
                 field("metafile", &IndexFile::metafile), field("preserve", &IndexFile::preserve)};
};

template <>
struct RecordSpec<IndexToml> {
  static constexpr std::string_view name = "struct IndexToml";
  static constexpr auto fields =
      std::tuple{field("hash-format", &IndexToml::hash_format), field("files", &IndexToml::files)};
};

}  // namespace vantori::records

namespace vantori {

std::expected<IndexToml, std::string> parse_index_toml(std::string_view text) {
  return toml_record::read_document<IndexToml>(text);
}

}  // namespace vantori
