// pack-state.json: reading and writing the record of resolved meta files and installed files.
// Pure functions, any thread; the file itself is guarded by nothing (a half-written file reads
// as the empty State).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pack/pack_records.hpp"

namespace vantori {

inline constexpr std::string_view k_pack_state_file = "pack-state.json";

// Strict reading; the error is the JSON reader's text (records named "struct State",
// "struct Entry", "struct Optional"). Every caller discards it.
[[nodiscard]] std::expected<State, std::string> parse_pack_state(std::string_view text);

// The same, any error turned into none.
[[nodiscard]] std::optional<State> parse_pack_state_opt(std::string_view text);

// The most pack-state.json may hold: a pack of a thousand mods records about a megabyte (each
// meta file's entry, each installed file's digest). A longer file counts as unreadable.
inline constexpr std::size_t k_pack_state_limit = 16 * 1024 * 1024;  // = 16 MiB

// Reads the file at `state_path` (normally <pack folder>/pack-state.json). A missing or
// unreadable file, a file longer than k_pack_state_limit, or any reading error, gives the empty
// State, silently.
[[nodiscard]] State read_pack_state(const std::filesystem::path& state_path);

// Compact JSON, "metas" then "installed", Entry keys in field order, "installed" in byte order.
[[nodiscard]] std::string pack_state_to_json(const State& state);

}  // namespace vantori
