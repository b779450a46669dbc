#include "text/composed_text.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

#include "text/utf8.hpp"

namespace vantori {

namespace {

// Whether composing might change a text holding `c`: a combining mark (it may join the letter
// before it or be reordered), a character with a canonical decomposition (a singleton or an
// excluded composition is replaced), or a Hangul vowel or final jamo (joined algorithmically).
// Others stay as they are, so most texts are passed over without composing them at all.
bool may_compose(utf8proc_int32_t c) {
  if (c < 0x300) return false;
  if (c >= 0x1160 && c <= 0x11FF) return true;
  const utf8proc_property_t* property = utf8proc_get_property(c);
  const auto category = static_cast<utf8proc_category_t>(property->category);
  return property->combining_class != 0 || category == UTF8PROC_CATEGORY_MN ||
         category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME ||
         (property->decomp_type == 0 && property->decomp_seqindex != UINT16_MAX);
}

const utf8proc_uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

bool may_change(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0) {
      ++pos;
      continue;
    }
    utf8proc_int32_t c = 0;
    (void)utf8proc_iterate(bytes_of(text.substr(pos)), utf8proc_ssize_t(length), &c);
    if (may_compose(c)) return true;
    pos += length;
  }
  return false;
}

// Appends the well-formed `run` composed; as it is when the library refuses it.
void append_composed(std::string& out, std::string_view run) {
  if (run.empty()) return;
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(bytes_of(run), utf8proc_ssize_t(run.size()), &composed,
                   utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
  if (length < 0) {
    out += run;
    return;
  }
  out.append(reinterpret_cast<const char*>(composed), std::size_t(length));
}

}  // namespace

std::optional<std::string> composed_form(std::string_view text) {
  if (!may_change(text)) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;  // start of the well-formed run being read
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length != 0) {
      pos += length;
      continue;
    }
    append_composed(out, text.substr(run, pos - run));
    out += text[pos];  // a broken byte, kept for the drawing to show as it does
    run = ++pos;
  }
  append_composed(out, text.substr(run));
  if (out == text) return std::nullopt;
  return out;
}

bool is_combining_mark(char32_t c) {
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME;
}

}  // namespace vantori
