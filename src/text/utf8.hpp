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

// How many replacement characters stand for broken bytes.
enum class BrokenBytes {
  PerSubpart,  // one per maximal ill-formed subpart, as the Unicode standard recommends
  EachByte,    // one per byte, so each broken byte counts as one character (shown file names)
};

// Where the character holding byte `pos` (< text.size()) starts, each broken byte counting as
// a character of its own: so a text's end from there, repaired with BrokenBytes::EachByte, is
// the end of the whole text repaired. Looks at no more than the three bytes before.
[[nodiscard]] std::size_t utf8_character_start(std::string_view text, std::size_t pos);

// Replaces invalid UTF-8 sequences with U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes,
                                        BrokenBytes replaced = BrokenBytes::PerSubpart);

}  // namespace vantori
