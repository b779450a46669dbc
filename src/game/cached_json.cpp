#include "game/cached_json.hpp"

#include <utility>

#include "net/http.hpp"
#include "net/json_document.hpp"
#include "net/read_whole_file.hpp"
#include "net/write_file.hpp"

namespace vantori {
namespace {

// The cache's text, at most as long as the answer it was written from may be.
std::expected<std::string, std::string> read_cache(const std::filesystem::path& cache) {
  return read_whole_file(cache, k_text_limit);
}

// The document at `url`, written to `cache` as compact JSON; with that text.
std::expected<std::pair<nlohmann::json, std::string>, std::string> fetch_into_cache(
    std::string_view url, const std::filesystem::path& cache) {
  auto fetched = get_json(url);
  if (!fetched) return std::unexpected(fetched.error());
  std::string compact;
  try {
    compact = fetched->dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (auto written = write_file(cache, compact); !written) {
    return std::unexpected(written.error());
  }
  return std::pair(std::move(*fetched), std::move(compact));
}

}  // namespace

std::optional<nlohmann::json> read_cached_json(const std::filesystem::path& cache) {
  const auto text = read_cache(cache);
  if (!text) return std::nullopt;
  // The parser rejects invalid UTF-8 inside strings and any stray byte outside them.
  auto parsed = parse_json_document(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::expected<nlohmann::json, std::string> fetch_json_into_cache(
    std::string_view url, const std::filesystem::path& cache) {
  auto fetched = fetch_into_cache(url, cache);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  return std::move(fetched->first);
}

std::expected<nlohmann::json, std::string> load_or_fetch_json(std::string_view url,
                                                              const std::filesystem::path& cache) {
  if (auto cached = read_cached_json(cache)) return std::move(*cached);
  return fetch_json_into_cache(url, cache);
}

std::expected<AssetIndex, std::string> load_or_fetch_asset_index(
    std::string_view url, const std::filesystem::path& cache) {
  if (const auto text = read_cache(cache)) {
    if (auto cached = AssetIndex::parse(*text)) return std::move(*cached);
  }
  auto fetched = fetch_into_cache(url, cache);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  return AssetIndex::parse(fetched->second);
}

}  // namespace vantori
