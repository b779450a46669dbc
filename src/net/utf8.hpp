// UTF-8 checks and repair: one decoder for the validity check, the sequence length and the
// replacement of broken bytes. Pure, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantori {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Length of the well-formed UTF-8 sequence starting at `pos`, or 0 when it is ill-formed.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// Replaces invalid UTF-8 sequences with U+FFFD, one per maximal ill-formed subpart.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes);

}  // namespace vantori
