// The text helpers on arbitrary bytes, against references of this target's own: the UTF-8
// check, sequence length, character start and both repairs against a decoder written from the
// Unicode standard's table of well-formed sequences (maximal subparts for the per-subpart
// repair); the composed form against utf8proc's own composition of each well-formed run, the
// broken bytes kept between them.
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "text/composed_text.hpp"
#include "text/utf8.hpp"

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";
// Longer inputs are checked whole but not at every position.
constexpr std::size_t k_positions_checked = 4096;

struct Range {
  unsigned char low;
  unsigned char high;
};

// The bytes allowed after the lead byte `lead`, per position (Unicode Table 3-7); the count of
// continuation bytes, or -1 for a byte that starts no sequence.
int continuation_ranges(unsigned char lead, Range (&ranges)[3]) {
  const Range tail{0x80, 0xBF};
  ranges[0] = ranges[1] = ranges[2] = tail;
  if (lead <= 0x7F) return 0;
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) ranges[0] = {0xA0, 0xBF};
    if (lead == 0xED) ranges[0] = {0x80, 0x9F};
    return 2;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) ranges[0] = {0x90, 0xBF};
    if (lead == 0xF4) ranges[0] = {0x80, 0x8F};
    return 3;
  }
  return -1;
}

// At `pos`: the length of the well-formed sequence there (`complete`), or of the maximal
// subpart of an ill-formed one (at least 1).
std::size_t reference_sequence(std::string_view text, std::size_t pos, bool& complete) {
  Range ranges[3];
  const int needed = continuation_ranges(static_cast<unsigned char>(text[pos]), ranges);
  complete = needed >= 0;
  if (needed <= 0) return 1;
  int matched = 0;
  while (matched < needed && pos + 1 + matched < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos + 1 + matched]);
    if (c < ranges[matched].low || c > ranges[matched].high) break;
    ++matched;
  }
  complete = matched == needed;
  return 1 + static_cast<std::size_t>(matched);
}

bool reference_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    bool complete = false;
    pos += reference_sequence(text, pos, complete);
    if (!complete) return false;
  }
  return true;
}

std::string reference_repair(std::string_view text, vantori::BrokenBytes replaced) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    bool complete = false;
    const std::size_t length = reference_sequence(text, pos, complete);
    if (complete) {
      out += text.substr(pos, length);
      pos += length;
    } else if (replaced == vantori::BrokenBytes::PerSubpart) {
      out += k_replacement;
      pos += length;
    } else {
      out += k_replacement;
      pos += 1;
    }
  }
  return out;
}

// utf8proc's composition of a well-formed run; the run itself when the library refuses it.
std::string library_composed(std::string_view run) {
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t length = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(run.data()), utf8proc_ssize_t(run.size()),
      &composed, utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
  if (length < 0) return std::string(run);
  return std::string(reinterpret_cast<const char*>(composed), std::size_t(length));
}

// Each well-formed run composed on its own, each broken byte kept.
std::string reference_composed(std::string_view text) {
  std::string out;
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    bool complete = false;
    const std::size_t length = reference_sequence(text, pos, complete);
    if (complete) {
      pos += length;
      continue;
    }
    out += library_composed(text.substr(run, pos - run));
    out += text[pos];
    run = ++pos;
  }
  return out + library_composed(text.substr(run));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = reference_valid(text);
  if (vantori::is_valid_utf8(text) != valid) std::abort();

  for (const auto replaced : {vantori::BrokenBytes::PerSubpart, vantori::BrokenBytes::EachByte}) {
    const std::string repaired = vantori::to_valid_utf8(text, replaced);
    if (repaired != reference_repair(text, replaced)) std::abort();
    if (!reference_valid(repaired)) std::abort();
  }

  // Per position, the sequence length and where the character holding it starts (each broken
  // byte one character).
  const std::size_t positions = std::min(text.size(), k_positions_checked);
  std::size_t start = 0;  // of the character holding `pos`
  std::size_t next = 0;   // of the one after it
  for (std::size_t pos = 0; pos < positions; ++pos) {
    bool complete = false;
    const std::size_t length = reference_sequence(text, pos, complete);
    if (vantori::utf8_sequence_length(text, pos) != (complete ? length : 0)) std::abort();
    if (pos == next) {
      start = pos;
      next = pos + (complete ? length : 1);
    }
    if (vantori::utf8_character_start(text, pos) != start) std::abort();
  }

  const auto composed = vantori::composed_form(text);
  if (composed.value_or(std::string(text)) != reference_composed(text)) std::abort();
  return 0;
}
