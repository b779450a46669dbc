// UTF-8 validity check (shares the decoder of to_valid_utf8). Pure, any thread.
#pragma once

#include <string_view>

namespace vantori {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace vantori
