/*
 * Reads and writes pack-state.json. Reading goes through the generic JSON record reader, guided by
 * RecordSpec specializations that name the JSON key of each State, Entry and Optional field.
 * read_pack_state adds a size limit and a fallback to the empty State on top of that. Writing is
 * done by hand: pack_state_to_json emits compact JSON through put_entry and put_string, using the
 * same key names the specializations give.
 */
#include "pack/pack_state.hpp"

#include <fmt/format.h>

#include "net/json_record_reader.hpp"
#include "net/read_whole_file.hpp"

namespace vantori::records {

template <>
struct RecordSpec<State> {
  static constexpr std::string_view name = "struct State";
  static constexpr auto fields =
      std::tuple{field("metas", &State::metas), field("installed", &State::installed)};
};

template <>
struct RecordSpec<Entry> {
  static constexpr std::string_view name = "struct Entry";
  // These keys must match put_entry's spelling; here hash_format takes an underscore, unlike the
  // hyphenated TOML keys.
  static constexpr auto fields = std::tuple{
      field("path", &Entry::path),
      field("url", &Entry::url),
      field("hash_format", &Entry::hash_format),
      field("hash", &Entry::hash),
      field("preserve", &Entry::preserve),
      field("optional", &Entry::optional),
  };
};

template <>
struct RecordSpec<Optional> {
  static constexpr std::string_view name = "struct Optional";
  static constexpr auto fields =
      std::tuple{field("name", &Optional::name), field("description", &Optional::description),
                 field("default", &Optional::default_)};
};

}  // namespace vantori::records

namespace vantori {

namespace {

void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void put_entry(std::string& out, const Entry& e) {
  out += "{\"path\":";
  put_string(out, e.path);
  out += ",\"url\":";
  put_string(out, e.url);
  out += ",\"hash_format\":";
  put_string(out, e.hash_format);
  out += ",\"hash\":";
  put_string(out, e.hash);
  out += e.preserve ? ",\"preserve\":true" : ",\"preserve\":false";
  out += ",\"optional\":";
  // An absent optional is written as null, the form the std::optional field takes.
  if (!e.optional) {
    out += "null";
  } else {
    out += "{\"name\":";
    put_string(out, e.optional->name);
    out += ",\"description\":";
    put_string(out, e.optional->description);
    out += e.optional->default_ ? ",\"default\":true}" : ",\"default\":false}";
  }
  out += '}';
}

}  // namespace

std::expected<State, std::string> parse_pack_state(std::string_view text) {
  return json_record::read_document<State>(text);
}

// The reader's message is discarded here.
std::optional<State> parse_pack_state_opt(std::string_view text) {
  auto state = parse_pack_state(text);
  if (!state) return std::nullopt;
  return std::move(*state);
}

State read_pack_state(const std::filesystem::path& state_path) {
  const auto text = read_whole_file(state_path, k_pack_state_limit);
  // Every failure collapses to State{}, so fetch_pack_info then finds no cached meta file and
  // fetches each one again.
  if (!text) return {};
  return parse_pack_state_opt(*text).value_or(State{});
}

std::string pack_state_to_json(const State& state) {
  std::string out = "{\"metas\":{";
  bool first = true;
  // metas is an unordered_map, so the order of its keys in the output is unspecified; only
  // "installed" comes out sorted.
  for (const auto& [file, meta] : state.metas) {
    if (!first) out += ',';
    first = false;
    put_string(out, file);
    // Each meta is written as a two-element array: its digest, then its entry or null.
    out += ":[";
    put_string(out, meta.first);
    out += ',';
    if (meta.second) {
      put_entry(out, *meta.second);
    } else {
      out += "null";
    }
    out += ']';
  }
  out += "},\"installed\":{";
  first = true;
  for (const auto& [path, digest] : state.installed) {  // std::map: ascending byte order
    if (!first) out += ',';
    first = false;
    put_string(out, path);
    out += ':';
    put_string(out, digest);
  }
  out += "}}";
  return out;
}

}  // namespace vantori
