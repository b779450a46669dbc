/*
 * Builds an application/x-www-form-urlencoded body. Pairs are joined by '&' and each name and
 * value by '='. Bytes outside the unreserved set are percent-encoded in upper-case hex, and a
 * space becomes '+'.
 */
#include <fmt/format.h>

#include "net/http.hpp"

namespace vantori {

namespace {

bool passes_unchanged(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

void append_encoded(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (passes_unchanged(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      // A multibyte UTF-8 character is escaped one byte at a time, so 'é' (C3 A9) becomes %C3%A9.
      out += fmt::format("%{:02X}", c);
    }
  }
}

}  // namespace

std::string form_urlencode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    append_encoded(out, name);
    out += '=';
    append_encoded(out, value);
  }
  return out;
}

}  // namespace vantori
