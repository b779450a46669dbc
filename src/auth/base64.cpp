/*
 * Decodes strict padded base64 with a lookup table built at compile time, which maps each of the
 * 64 alphabet characters to its 6-bit value and every other byte to an invalid marker. The text is
 * walked four characters at a time. Each group's values are packed into one 24-bit word that gives
 * three bytes, or fewer for a padded last group.
 */
#include "auth/base64.hpp"

#include <array>

namespace vantori {

namespace {

constexpr std::uint8_t k_invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(k_invalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto k_table = make_table();

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    // Padding may only close the final group: "xx==" or "xxx=".
    std::size_t pad = 0;
    // Only the last group is checked for "=". An "=" in an earlier group, or in the first two
    // places of the last group, hits the invalid marker and fails the decode, and so does "xx=y",
    // because a third "=" counts as padding only when a fourth follows it.
    if (last && text[group + 3] == '=') pad = text[group + 2] == '=' ? 2 : 1;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4 - pad; ++i) {
      const std::uint8_t v = k_table[static_cast<unsigned char>(text[group + i])];
      if (v == k_invalid) return std::nullopt;
      bits = bits << 6 | v;
    }
    switch (pad) {
      case 0:
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
        out.push_back(static_cast<std::uint8_t>(bits));
        break;
      case 1:  // 18 bits carry 2 bytes; the low 2 must be zero
        if ((bits & 0x3) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
        break;
      default:  // 12 bits carry 1 byte; the low 4 must be zero
        if ((bits & 0xF) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
        break;
    }
  }
  return out;
}

}  // namespace vantori
