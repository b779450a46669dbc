// How deep the launcher lets a JSON document nest, and the scan that finds the first bracket
// beyond it. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantori {

// Arrays and objects inside each other. Real documents (version documents, asset indexes,
// runtime manifests, launcher.json) stay below ten levels; a hostile answer must be refused
// before a recursive walk of it (writing, copying, comparing) can run out of stack.
inline constexpr std::size_t k_max_json_nesting = 128;

// The byte offset of the first "[" or "{" outside a string that opens a level beyond the
// limit; none when the text stays within it. Reads only up to that bracket.
[[nodiscard]] std::optional<std::size_t> first_bracket_too_deep(std::string_view text);

}  // namespace vantori
