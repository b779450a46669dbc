// JSON documents kept in cache files inside the install folder. Any worker thread (blocks on the
// network when the cache misses).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/asset_index.hpp"

namespace vantori {

// The document in `cache` when that file reads and parses. A cache holds what one fetch gave,
// so it is read up to the text limit of that fetch; a longer file does not read.
[[nodiscard]] std::optional<nlohmann::json> read_cached_json(const std::filesystem::path& cache);

// The document fetched from `url` (which may be empty), written to `cache` as compact JSON
// before it is returned. Fails with the fetch's or the write's text.
[[nodiscard]] std::expected<nlohmann::json, std::string> fetch_json_into_cache(
    std::string_view url, const std::filesystem::path& cache);

// read_cached_json, or else fetch_json_into_cache.
[[nodiscard]] std::expected<nlohmann::json, std::string> load_or_fetch_json(
    std::string_view url, const std::filesystem::path& cache);

// load_or_fetch_json for the asset index, read into its objects without a JSON tree.
[[nodiscard]] std::expected<AssetIndex, std::string> load_or_fetch_asset_index(
    std::string_view url, const std::filesystem::path& cache);

}  // namespace vantori
