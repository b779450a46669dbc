/*
 * Builds the addresses a pack's files are downloaded from. A PackSource is either a base address,
 * to which each path is appended after its segments are percent-encoded, or a map of ready
 * addresses. resolve_event_file picks the way by which variant alternative is held, and the two
 * constructors choose that alternative from the config or from the event.
 */
#include "pack/pack_source.hpp"

#include <fmt/format.h>

#include "state/config.hpp"

namespace vantori {

namespace {

// The text in front of the last "/"; an address without any "/" is kept whole.
std::string cut_before_last_slash(std::string_view address) {
  const auto slash = address.rfind('/');
  // A pack.toml address with no '/' becomes the base itself, so pack paths are then appended
  // directly to it.
  if (slash == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, slash));
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

PackSource default_pack_base() {
  return {PackSource::Url{
      cut_before_last_slash(fmt::format("{}/pack/pack.toml", config().asset_server))}};
}

PackSource event_pack_base(const Event& event) {
  if (event.pack.url) return {PackSource::Url{cut_before_last_slash(*event.pack.url)}};
  return {PackSource::Files{event.pack.files}};
}

std::expected<std::string, std::string> resolve_event_file(const PackSource& source,
                                                           std::string_view path) {
  if (const auto* url = std::get_if<PackSource::Url>(&source.form)) {
    return pack_file_url(url->base, path);
  }
  const auto& files = std::get<PackSource::Files>(source.form).files;
  // The lookup uses the exact path text, and the stored address is returned with no encoding
  // applied.
  if (auto it = files.find(std::string(path)); it != files.end()) return it->second;
  return std::unexpected(fmt::format("{} falta en el pack del evento", path));
}

std::string pack_file_url(std::string_view base, std::string_view path) {
  return fmt::format("{}/{}", base, encode_path_segments(path));
}

std::string encode_path_segments(std::string_view path) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string out;
  // Reserves the worst case, in which every byte becomes three characters.
  out.reserve(path.size() * 3);
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // '/' passes through so the segment separators survive; every other byte, each byte of a UTF-8
    // sequence included, is encoded on its own.
    if (c == '/' || is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High nibble first, then low, in upper case: a space (0x20) becomes %20.
      out.push_back(k_hex[c >> 4]);
      out.push_back(k_hex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace vantori
