#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vantori {

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence starting at `i`, or 0. Ill-formed input is replaced one
// maximal subpart at a time (as the Unicode standard recommends), so `skip` says how many bytes
// one replacement character stands for.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& skip) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  skip = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t b = byte(i + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    skip = k + 1;
  }
  return need + 1;
}

// Whether the eight bytes from `at` are all ASCII.
bool ascii_word(std::string_view s, std::size_t at) {
  std::uint64_t word = 0;
  std::memcpy(&word, s.data() + at, sizeof word);
  return (word & 0x8080808080808080U) == 0;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes, BrokenBytes replaced) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The well-formed run from here, copied at once.
    const std::size_t run = i;
    std::size_t skip = 1;
    for (std::size_t n = 0; i < bytes.size(); i += n) {
      while (i + 8 <= bytes.size() && ascii_word(bytes, i)) i += 8;
      if (i >= bytes.size() || (n = sequence_length(bytes, i, skip)) == 0) break;
    }
    out.append(bytes.substr(run, i - run));
    if (i < bytes.size()) {
      out += k_replacement;
      i += replaced == BrokenBytes::EachByte ? 1 : skip;
    }
  }
  return out;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  std::size_t skip = 1;
  return sequence_length(text, pos, skip);
}

std::size_t utf8_character_start(std::string_view text, std::size_t pos) {
  // Only a continuation byte lies inside a character, and only when a lead at most three bytes
  // before starts a well-formed sequence reaching it.
  const auto continuation = [&](std::size_t at) {
    return (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80;
  };
  if (!continuation(pos)) return pos;
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    if (continuation(pos - back)) continue;
    return utf8_sequence_length(text, pos - back) > back ? pos - back : pos;
  }
  return pos;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII, eight bytes at a time: long texts (paths, documents) are mostly that.
    while (i + 8 <= text.size() && ascii_word(text, i)) i += 8;
    if (i >= text.size()) break;
    std::size_t skip = 1;
    const std::size_t n = sequence_length(text, i, skip);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace vantori
