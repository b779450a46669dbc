#include "events/event_answer.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "net/utf8.hpp"

namespace vantori {

namespace {

// Deeper nesting than this is refused instead of risking the stack on hostile input.
constexpr int k_max_depth = 128;

// Thrown inside this file only; parse_event_answer turns it into the error text.
struct AnswerError {
  std::string message;
};

enum class NumberKind { Unsigned, Negative, Float };

struct Number {
  NumberKind kind = NumberKind::Float;
  std::string_view text;
  std::uint64_t value = 0;  // for Unsigned
};

// A streaming reader of one JSON document that maps it straight onto Event, reporting the first
// fault at the place it is met, with its line and column.
class AnswerReader {
 public:
  explicit AnswerReader(std::string_view text) : text_(text) {}

  Event read_document() {
    Event event = read_event();
    skip_ws();
    if (pos_ < text_.size()) fail("trailing characters");
    return event;
  }

 private:
  [[noreturn]] void fail(std::string_view what) const { fail_at(what, pos_); }

  [[noreturn]] void fail_at(std::string_view what, std::size_t at) const {
    at = std::min(at, text_.size());
    const std::string_view before = text_.substr(0, at);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    // Columns count the bytes of the line up to and including the offending one.
    const std::size_t column = std::min(at + 1, text_.size()) - line_start;
    throw AnswerError{fmt::format("{} at line {} column {}", what, line, column)};
  }

  void skip_ws() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // The next byte after white space, or -1 at the end.
  int peek() {
    skip_ws();
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }

  void enter() {
    if (++depth_ > k_max_depth) fail("recursion limit exceeded");
  }
  void leave() { --depth_; }

  // ---- scalars ----------------------------------------------------------------------------

  void read_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
      // Point at the first byte that differs.
      std::size_t i = 0;
      while (pos_ + i < text_.size() && i < word.size() && text_[pos_ + i] == word[i]) ++i;
      if (pos_ + i >= text_.size()) fail_at("EOF while parsing a value", text_.size());
      fail_at("expected ident", pos_ + i);
    }
    pos_ += word.size();
  }

  unsigned read_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      const char c = text_[pos_];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail("invalid escape");
      }
      value = value * 16 + digit;
      ++pos_;
    }
    return value;
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // The byte a one-letter escape stands for, or 0 when the letter is no escape.
  static char unescaped(char letter) {
    switch (letter) {
      case '"':
        return '"';
      case '\\':
        return '\\';
      case '/':
        return '/';
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      default:
        return 0;
    }
  }

  // Expects the opening quote at pos_.
  std::string read_string() {
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++pos_;
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        const char e = text_[pos_++];
        if (e == 'u') {
          append_utf8(out, read_escaped_code_point());
        } else if (const char plain = unescaped(e); plain != 0) {
          out.push_back(plain);
        } else {
          fail_at("invalid escape", pos_ - 1);
        }
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      const std::size_t length = utf8_sequence_length(text_, pos_);
      if (length == 0) fail("invalid unicode code point");
      out.append(text_.substr(pos_, length));
      pos_ += length;
    }
  }

  // After "\u": one code point, joining a surrogate pair.
  std::uint32_t read_escaped_code_point() {
    const unsigned first = read_hex4();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (text_.substr(pos_, 2) != "\\u") fail("unexpected end of hex escape");
    pos_ += 2;
    const unsigned second = read_hex4();
    if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  bool digit_at(std::size_t i) const {
    return i < text_.size() && text_[i] >= '0' && text_[i] <= '9';
  }

  // Expects "-" or a digit at pos_.
  Number read_number() {
    const std::size_t start = pos_;
    bool negative = false;
    bool is_float = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (!digit_at(pos_)) fail("invalid number");
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (digit_at(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (!digit_at(pos_)) fail("invalid number");
      while (digit_at(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digit_at(pos_)) fail("invalid number");
      while (digit_at(pos_)) ++pos_;
    }
    Number number;
    number.text = text_.substr(start, pos_ - start);
    if (is_float) return number;
    const std::string_view digits = number.text.substr(negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return number;  // too big
    if (!negative) {
      number.kind = NumberKind::Unsigned;
      number.value = magnitude;
    } else if (magnitude <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      number.kind = NumberKind::Negative;
    }
    return number;
  }

  // ---- skipping and describing --------------------------------------------------------------

  void skip_value() {
    switch (peek()) {
      case -1:
        fail("EOF while parsing a value");
      case '"':
        (void)read_string();
        return;
      case 'n':
        read_literal("null");
        return;
      case 't':
        read_literal("true");
        return;
      case 'f':
        read_literal("false");
        return;
      case '[':
        read_array_elements([&](std::size_t) { skip_value(); });
        return;
      case '{':
        read_object_members([&](const std::string&, std::size_t) { skip_value(); });
        return;
      default:
        if (text_[pos_] == '-' || digit_at(pos_)) {
          (void)read_number();
          return;
        }
        fail("expected value");
    }
  }

  // Reads the scalar at pos_ (or looks at the container's opening) and fails with a type error.
  [[noreturn]] void invalid_type(std::string_view expected) {
    const std::size_t at = pos_;
    std::string found;
    switch (peek()) {
      case -1:
        fail("EOF while parsing a value");
      case '[':
        found = "sequence";
        break;
      case '{':
        found = "map";
        break;
      case '"':
        found = fmt::format("string \"{}\"", read_string());
        break;
      case 'n':
        read_literal("null");
        found = "null";
        break;
      case 't':
        read_literal("true");
        found = "boolean `true`";
        break;
      case 'f':
        read_literal("false");
        found = "boolean `false`";
        break;
      default:
        if (text_[pos_] == '-' || digit_at(pos_)) {
          const Number number = read_number();
          found = fmt::format("{} `{}`",
                              number.kind == NumberKind::Float ? "floating point" : "integer",
                              number.text);
          break;
        }
        fail("expected value");
    }
    fail_at(fmt::format("invalid type: {}, expected {}", found, expected), at);
  }

  // ---- containers ---------------------------------------------------------------------------

  // Expects "[" at pos_; calls `element(index)` with pos_ at each element.
  template <class F>
  void read_array_elements(F&& element) {
    enter();
    ++pos_;
    std::size_t index = 0;
    if (peek() == ']') {
      ++pos_;
      leave();
      return;
    }
    while (true) {
      element(index++);
      const int c = peek();
      if (c == ']') break;
      if (c == -1) fail("EOF while parsing a list");
      if (c != ',') fail("expected `,` or `]`");
      ++pos_;
      if (peek() == ']') fail("trailing comma");
    }
    ++pos_;
    leave();
  }

  // Expects "{" at pos_; calls `member(key, key_position)` with pos_ at each value.
  template <class F>
  void read_object_members(F&& member) {
    enter();
    ++pos_;
    if (peek() == '}') {
      ++pos_;
      leave();
      return;
    }
    while (true) {
      const int k = peek();
      if (k == -1) fail("EOF while parsing an object");
      if (k != '"') fail("key must be a string");
      const std::size_t key_at = pos_;
      const std::string key = read_string();
      const int colon = peek();
      if (colon == -1) fail("EOF while parsing an object");
      if (colon != ':') fail("expected `:`");
      ++pos_;
      member(key, key_at);
      const int c = peek();
      if (c == '}') break;
      if (c == -1) fail("EOF while parsing an object");
      if (c != ',') fail("expected `,` or `}`");
      ++pos_;
      if (peek() == '}') fail("trailing comma");
    }
    ++pos_;
    leave();
  }

  // A positional record: exactly `count` values, of which the trailing ones from `required`
  // on may be left out.
  template <class F>
  void read_positional(std::string_view record, std::size_t count, std::size_t required,
                       F&& element) {
    enter();
    ++pos_;
    std::size_t index = 0;
    while (index < count) {
      if (peek() == ']' && index >= required) break;
      if (peek() == ']') {
        fail(fmt::format("invalid length {}, expected {} with {} element{}", index, record, count,
                         count == 1 ? "" : "s"));
      }
      if (index > 0) {
        const int c = peek();
        if (c == -1) fail("EOF while parsing a list");
        if (c != ',') fail("expected `,` or `]`");
        ++pos_;
        if (peek() == ']') fail("trailing comma");
      }
      if (peek() == -1) fail("EOF while parsing a list");
      element(index++);
    }
    const int c = peek();
    if (c == -1) fail("EOF while parsing a list");
    if (c == ',') {
      ++pos_;
      if (peek() == ']') fail("trailing comma");
      fail("trailing characters");
    }
    if (c != ']') fail("expected `,` or `]`");
    ++pos_;
    leave();
  }

  // A record object: `field(key)` reads a known key's value and answers true, or answers false
  // for an unknown key (then skipped). Any key met twice makes the record invalid.
  template <class F>
  void read_record_object(F&& field) {
    std::set<std::string, std::less<>> seen;
    read_object_members([&](const std::string& key, std::size_t key_at) {
      if (!seen.insert(key).second) fail_at(fmt::format("duplicate field `{}`", key), key_at);
      if (!field(key)) skip_value();
    });
  }

  // ---- typed values -------------------------------------------------------------------------

  std::string read_text() {
    if (peek() != '"') invalid_type("a string");
    return read_string();
  }

  bool take_null() {
    if (peek() != 'n') return false;
    read_literal("null");
    return true;
  }

  std::optional<std::string> read_optional_text() {
    if (take_null()) return std::nullopt;
    return read_text();
  }

  std::optional<std::uint32_t> read_optional_u32() {
    if (take_null()) return std::nullopt;
    if (pos_ >= text_.size() || (text_[pos_] != '-' && !digit_at(pos_))) invalid_type("u32");
    const std::size_t at = pos_;
    const Number number = read_number();
    switch (number.kind) {
      case NumberKind::Unsigned:
        if (number.value <= std::numeric_limits<std::uint32_t>::max()) {
          return static_cast<std::uint32_t>(number.value);
        }
        [[fallthrough]];
      case NumberKind::Negative:
        fail_at(fmt::format("invalid value: integer `{}`, expected u32", number.text), at);
      case NumberKind::Float:
        break;
    }
    fail_at(fmt::format("invalid type: floating point `{}`, expected u32", number.text), at);
  }

  std::unordered_map<std::string, std::string> read_files() {
    if (peek() != '{') invalid_type("a map");
    std::unordered_map<std::string, std::string> files;
    // A repeated pack path keeps the later address.
    read_object_members(
        [&](const std::string& key, std::size_t) { files.insert_or_assign(key, read_text()); });
    return files;
  }

  PackRef read_pack_ref() {
    PackRef pack;
    const int c = peek();
    if (c == '[') {
      read_positional("struct PackRef", 2, 1, [&](std::size_t index) {
        if (index == 0) {
          pack.url = read_optional_text();
        } else {
          pack.files = read_files();
        }
      });
      return pack;
    }
    if (c != '{') invalid_type("struct PackRef");
    read_record_object([&](const std::string& key) {
      if (key == "url") {
        pack.url = read_optional_text();
      } else if (key == "files") {
        pack.files = read_files();
      } else {
        return false;
      }
      return true;
    });
    return pack;
  }

  Event read_event() {
    Event event;
    const int c = peek();
    if (c == '[') {
      read_positional("struct Event", 7, 7, [&](std::size_t index) {
        switch (index) {
          case 0:
            event.id = read_text();
            break;
          case 1:
            event.name = read_text();
            break;
          case 2:
            event.image = read_optional_text();
            break;
          case 3:
            event.url = read_optional_text();
            break;
          case 4:
            event.ram_mb = read_optional_u32();
            break;
          case 5:
            event.server = read_optional_text();
            break;
          default:
            event.pack = read_pack_ref();
            break;
        }
      });
      return event;
    }
    if (c != '{') invalid_type("struct Event");
    bool has_id = false;
    bool has_name = false;
    bool has_pack = false;
    read_record_object([&](const std::string& key) {
      if (key == "id") {
        event.id = read_text();
        has_id = true;
      } else if (key == "name") {
        event.name = read_text();
        has_name = true;
      } else if (key == "image") {
        event.image = read_optional_text();
      } else if (key == "url") {
        event.url = read_optional_text();
      } else if (key == "ram_mb") {
        event.ram_mb = read_optional_u32();
      } else if (key == "server") {
        event.server = read_optional_text();
      } else if (key == "pack") {
        event.pack = read_pack_ref();
        has_pack = true;
      } else {
        return false;
      }
      return true;
    });
    // Reported at the closing brace, in field order.
    const std::size_t end = pos_ - 1;
    if (!has_id) fail_at("missing field `id`", end);
    if (!has_name) fail_at("missing field `name`", end);
    if (!has_pack) fail_at("missing field `pack`", end);
    return event;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

std::expected<Event, std::string> parse_event_answer(std::string_view body) {
  try {
    return AnswerReader(body).read_document();
  } catch (const AnswerError& error) {
    return std::unexpected(error.message);
  }
}

bool valid_event_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace vantori
