/*
 * Describes the mod meta file's three records to the TOML record reader and adds one walk into the
 * free-form `update` value. parse_meta_toml reads the whole document in one call.
 * curseforge_file_id then steps through the kept `update` node table by table, giving none at the
 * first missing key or wrong kind.
 */
#include "pack/meta_toml.hpp"

#include "pack/toml_record_reader.hpp"

namespace vantori::records {

template <>
struct RecordSpec<MetaDownload> {
  static constexpr std::string_view name = "struct MetaDownload";
  static constexpr auto fields =
      std::tuple{field("url", &MetaDownload::url), field("hash-format", &MetaDownload::hash_format),
                 field("hash", &MetaDownload::hash)};
};

template <>
struct RecordSpec<MetaOption> {
  static constexpr std::string_view name = "struct MetaOption";
  static constexpr auto fields =
      std::tuple{field("optional", &MetaOption::optional), field("default", &MetaOption::default_),
                 field("description", &MetaOption::description)};
};

template <>
struct RecordSpec<MetaToml> {
  static constexpr std::string_view name = "struct MetaToml";
  static constexpr auto fields =
      std::tuple{field("name", &MetaToml::name),     field("filename", &MetaToml::filename),
                 field("side", &MetaToml::side),     field("download", &MetaToml::download),
                 field("option", &MetaToml::option), field("update", &MetaToml::update)};
};

}  // namespace vantori::records

namespace vantori {

std::expected<MetaToml, std::string> parse_meta_toml(std::string_view text) {
  return toml_record::read_document<MetaToml>(text);
}

std::optional<std::int64_t> curseforge_file_id(const MetaToml& meta) {
  if (!meta.update) return std::nullopt;
  // as_table gives null when `update` holds anything but a table, so an integer or array there
  // yields none rather than an error.
  const auto* update = meta.update->node().as_table();
  if (!update) return std::nullopt;
  const auto* curseforge = update->get_as<toml::table>("curseforge");
  if (!curseforge) return std::nullopt;
  // get_as<std::int64_t> matches only a TOML integer, so an id written as a float or a string also
  // gives none.
  const auto* id = curseforge->get_as<std::int64_t>("file-id");
  if (!id) return std::nullopt;
  return id->get();
}

}  // namespace vantori
