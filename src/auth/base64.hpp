// Strict base64 (standard alphabet, padded) for the session service's textures property.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vantori {

// Decodes `text` in the strict form: whole 4-character groups only, "=" padding exactly where
// the data needs it and nowhere else, no white space or other characters, and the unused low
// bits of the last data character zero. None on any violation.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

}  // namespace vantori
