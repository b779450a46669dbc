/*
 * Quotes a text for messages, cut short when long.
 */
#include "net/record_fields.hpp"

#include <fmt/format.h>

namespace vantori::records {

std::string quoted_for_message(std::string_view text) {
  constexpr std::size_t k_quoted_max = 48;
  if (text.size() <= k_quoted_max) return fmt::format("\"{}\"", text);
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character's
  // first byte.
  std::size_t cut = k_quoted_max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("\"{}...\"", text.substr(0, cut));
}

}  // namespace vantori::records
