// How much of a text is ever drawn, and which of its characters. Texts from servers and
// programs can be megabytes long (an error body, a line of a program's output), and every drawn
// character costs four vertices of a draw list, which holds 65,536 at most. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantori {

// Characters drawn of one text at most: 4,096 vertices, 8,192 with its shadow. A screen shows
// at most six texts from outside at once (the sign-in address and code, or the player's name,
// the event's name, the status and the error), 49,152 vertices with their shadows, which leaves
// the frames and buttons of the same draw list well below the limit.
inline constexpr std::size_t k_max_drawn_characters = 1024;

// `text` when it has at most k_max_drawn_characters characters (each broken byte counting as
// one); else its first k_max_drawn_characters - 1 characters and "…", so that the result is
// itself within the bound. Looks at no more than that many characters; gives `text` itself or
// a view of `scratch`.
[[nodiscard]] std::string_view within_drawing_bound(std::string_view text, std::string& scratch);

// The same as a string of its own.
[[nodiscard]] std::string within_drawing_bound(std::string_view text);

// A control character (U+0000 to U+001F, U+007F to U+009F) other than the line feed, which
// breaks a line: such characters are not drawn (the fonts have no glyph for them).
[[nodiscard]] constexpr bool is_undrawn_control(char32_t c) {
  return (c < 0x20 && c != U'\n') || (c >= 0x7F && c <= 0x9F);
}

}  // namespace vantori
