// Texts in composed form (Unicode NFC), for drawing: a letter followed by combining marks that
// have a precomposed character becomes that character, as fonts draw it best. Only what is
// shown changes; callers keep the original bytes (a folder stays the path the system gave).
// Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantori {

// `text` in NFC, or none when it already is. Broken bytes are kept as they are, and the
// well-formed runs between them are composed each on its own.
[[nodiscard]] std::optional<std::string> composed_form(std::string_view text);

// A nonspacing or enclosing mark: one that composing left alone is drawn over the character
// before it, with no advance of its own.
[[nodiscard]] bool is_combining_mark(char32_t c);

}  // namespace vantori
