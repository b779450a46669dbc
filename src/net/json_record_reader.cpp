/*
 * Parses text into a Node tree by driving the JSON library's event parser, and records where each
 * value stands. CountingIterator feeds the parser byte by byte and writes its position through a
 * pointer it shares with TreeBuilder. TreeBuilder turns each event into a Node, keeps a stack of
 * open containers, and finds each token's first byte from where the previous one ended; a Locator
 * turns those offsets into lines and columns. syntax_fault rewords the parser's faults, parse_tree
 * refuses bytes after the root, and the read_value overloads check a Node's kind and range
 * afterwards.
 */
#include "net/json_record_reader.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vantori::json_record {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_number_byte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Walks a text forward once, turning byte offsets (asked for in increasing order) into lines and
// columns.
class Locator {
 public:
  explicit Locator(std::string_view text) : text_(text) {}

  Location at(std::size_t offset) {
    offset = std::min(offset, text_.size());
    // An earlier offset restarts the count from the text's first byte.
    if (offset < scanned_) *this = Locator(text_);  // only on the way to a failure
    for (; scanned_ < offset; ++scanned_) {
      if (text_[scanned_] == '\n') {
        ++line_;
        line_start_ = scanned_ + 1;
      }
    }
    // The end of the text counts as its last byte, so an unfinished line keeps its length.
    return {line_, std::min(offset + 1, text_.size()) - line_start_};
  }

 private:
  std::string_view text_;
  std::size_t scanned_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

// Hands the parser one byte at a time and records how far it has read, which is where each
// value the parser reports ends.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The parser holds copies of the iterators it is given, so each copy writes the position it
  // reaches through the one pointer shared with TreeBuilder.
  CountingIterator(const char* at, const char** read) : at_(at), read_(read) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    *read_ = ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** read_;
};

struct Fault {
  std::string what;
  std::size_t offset;  // the byte meant; the text's size for its end
};

// The parser's own wording of a syntax fault, turned into the reader's. `stop` is the byte at
// which the parser stopped, `token_start` the first byte of the token it was reading.
Fault syntax_fault(std::string_view what, std::string_view text, std::size_t stop,
                   std::size_t token_start) {
  // A message like "syntax error while parsing object key - unexpected '}'" splits into a context
  // ("object key", the words between the 14 bytes of "while parsing " and " - ") and a fault (what
  // follows " - "). Without both markers the whole text is the fault and the context is empty.
  const auto context_at = what.find("while parsing ");
  const auto dash = what.find(" - ", context_at);
  const bool has_context = context_at != std::string_view::npos && dash != std::string_view::npos;
  const std::string_view context =
      has_context ? what.substr(context_at + 14, dash - context_at - 14) : std::string_view();
  const std::string_view fault = has_context ? what.substr(dash + 3) : what;
  const auto has = [&](std::string_view part) {
    return fault.find(part) != std::string_view::npos;
  };
  const std::size_t end = text.size();

  if (fault.starts_with("invalid string")) {
    if (has("control character"))
      return {"control character (\\u0000-\\u001F) found while parsing a string", stop};
    if (has("missing closing quote")) return {"EOF while parsing a string", end};
    if (has("ill-formed UTF-8")) return {"invalid unicode code point", stop};
    if (has("must be followed by")) return {"unexpected end of hex escape", stop};
    if (has("must follow")) return {"lone leading surrogate in hex escape", stop};
    return {"invalid escape", stop};
  }
  // Every context beginning with "object" (the key, the separator, the object itself) reads as an
  // unfinished object; a context that names no container reads as an unfinished value.
  if (fault.starts_with("unexpected end of input")) {
    // The parser also takes a NUL byte for the end.
    const std::size_t at = stop < end && text[stop] == '\0' ? stop : end;
    if (context == "array") return {"EOF while parsing a list", at};
    if (context.starts_with("object")) return {"EOF while parsing an object", at};
    return {"EOF while parsing a value", at};
  }
  // A '}' met where a key was due is reported as a trailing comma; any other byte there as a key
  // that is not a string.
  if (context == "object key")
    return {fault.starts_with("unexpected '}'") ? "trailing comma" : "key must be a string", stop};
  if (context == "object separator") return {"expected `:`", stop};
  if (context == "object") return {"expected `,` or `}`", stop};
  if (context == "array") return {"expected `,` or `]`", stop};
  if (fault.starts_with("invalid number")) return {"invalid number", stop};
  if (fault.starts_with("invalid literal")) {
    std::string_view word;
    // The literal's first byte tells which word the parser was reading; a byte other than t, f or
    // n is no literal at all.
    switch (token_start < end ? text[token_start] : '\0') {
      case 't':
        word = "true";
        break;
      case 'f':
        word = "false";
        break;
      case 'n':
        word = "null";
        break;
      default:
        return {"expected value", token_start};
    }
    // The bytes that match the word are passed over: "[tru" reads as an unfinished value at the
    // end, while "[trux]" points at the x, offset 4.
    std::size_t i = 0;
    while (token_start + i < end && i < word.size() && text[token_start + i] == word[i]) ++i;
    if (token_start + i >= end) return {"EOF while parsing a value", end};
    return {"expected ident", token_start + i};
  }
  // White space between the comma and the bracket is passed over, so "[1, ]" is a trailing comma
  // too; any other case falls to "expected value".
  if (fault.starts_with("unexpected ']'")) {
    // "[1,]": the value expected after a comma.
    std::size_t before = token_start;
    while (before > 0 && is_space(text[before - 1])) --before;
    if (before > 0 && text[before - 1] == ',') return {"trailing comma", stop};
  }
  return {"expected value", stop};
}

// Receives the parser's events in document order; each handler returns true to go on, or false
// after `error` is set, which stops the parse at the first fault.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  TreeBuilder(std::string_view text, const char** read) : text_(text), read_(read), where_(text) {}

  Node root;
  std::string error;

  // Where the root value ends (after its last byte).
  [[nodiscard]] std::size_t end_of_value() const { return value_end_; }
  [[nodiscard]] Location locate(std::size_t offset) { return where_.at(offset); }

  bool null() override { return put(scalar(Node::Kind::null)); }
  bool boolean(bool b) override {
    Node n = scalar(Node::Kind::boolean);
    n.boolean = b;
    return put(std::move(n));
  }
  // A negative integer keeps only its written text; number stays 0, and read_unsigned refuses the
  // kind before looking at it.
  bool number_integer(number_integer_t) override {
    return put(number(Node::Kind::negative_integer));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Node n = number(Node::Kind::unsigned_integer);
    n.number = v;
    return put(std::move(n));
  }
  bool number_float(number_float_t, const string_t&) override {
    return put(number(Node::Kind::floating));
  }
  bool string(string_t& s) override {
    Node n = scalar(Node::Kind::string);
    n.text = std::move(s);
    return put(std::move(n));
  }
  bool binary(binary_t&) override { return fail("unexpected binary value", read()); }
  bool start_object(std::size_t) override { return open(Node::Kind::object); }
  // Adds the member with an empty value, which place() then fills; value_end_ moves past the key
  // so that the value's start skips the colon.
  bool key(string_t& k) override {
    const Location at = where_.at(token_start());
    value_end_ = read();
    stack_.back()->members.push_back(Member{std::move(k), at, Node{}});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Kind::array); }
  bool end_array() override { return close(); }
  // The last byte read is taken as where the parser stopped; with nothing read yet, that is byte
  // 0.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    const std::size_t read_so_far = read();
    const std::size_t stop = read_so_far > 0 ? read_so_far - 1 : 0;
    Fault fault = syntax_fault(to_valid_utf8(e.what()), text_, stop, token_start());
    return fail(std::move(fault.what), fault.offset);
  }

 private:
  std::string_view text_;
  const char** read_;
  Locator where_;
  std::vector<Node*> stack_;
  std::size_t value_end_ = 0;  // after the last value, key or bracket reported

  [[nodiscard]] std::size_t read() const { return static_cast<std::size_t>(*read_ - text_.data()); }

  // The first byte of the token being reported: after the previous one, its separator and
  // white space.
  [[nodiscard]] std::size_t token_start() const {
    // In "[1, 2]" the number 1 ends at 2, so the comma and the space are passed and 2 begins at
    // offset 4. Only one separator is skipped, so "[1,,2]" points at the second comma.
    std::size_t at = value_end_;
    while (at < text_.size() && is_space(text_[at])) ++at;
    if (at < text_.size() && (text_[at] == ',' || text_[at] == ':')) ++at;
    while (at < text_.size() && is_space(text_[at])) ++at;
    return at;
  }

  bool fail(std::string_view what, std::size_t offset) {
    error = located(what, where_.at(offset));
    return false;
  }

  Node scalar(Node::Kind kind) {
    Node n;
    n.kind = kind;
    n.at = where_.at(token_start());
    value_end_ = read();
    return n;
  }

  // Numbers are read one byte past their end: the end is found in the text instead.
  Node number(Node::Kind kind) {
    // For "[12]" the parser has already read the bracket when the number is reported, so read() is
    // 4 while this scan ends the number at 3.
    const std::size_t start = token_start();
    std::size_t end = start;
    while (end < text_.size() && is_number_byte(text_[end])) ++end;
    Node n;
    n.kind = kind;
    n.at = where_.at(start);
    n.text = std::string(text_.substr(start, end - start));
    value_end_ = end;
    return n;
  }

  // Places a value in the open container (after its key), or as the root.
  Node* place(Node n) {
    if (stack_.empty()) {
      root = std::move(n);
      return &root;
    }
    Node* parent = stack_.back();
    if (parent->kind == Node::Kind::array) {
      parent->items.push_back(std::move(n));
      return &parent->items.back();
    }
    parent->members.back().value = std::move(n);
    return &parent->members.back().value;
  }

  bool put(Node n) {
    place(std::move(n));
    return true;
  }

  bool open(Node::Kind kind) {
    const std::size_t start = token_start();
    // stack_ holds the open containers, so a 128th level is accepted and the 129th is refused at
    // its bracket.
    if (stack_.size() >= k_max_depth) return fail("recursion limit exceeded", start);
    Node n;
    n.kind = kind;
    n.at = where_.at(start);
    value_end_ = read();
    // Pointers into a parent stay valid: a parent's vectors grow only while it is on top.
    stack_.push_back(place(std::move(n)));
    return true;
  }

  bool close() {
    stack_.back()->end = where_.at(read() - 1);
    value_end_ = read();
    stack_.pop_back();
    return true;
  }
};

// How a found value is named in type and value errors; a number is shown as written.
std::string found_text(const Node& n) {
  switch (n.kind) {
    case Node::Kind::null:
      return "null";
    case Node::Kind::boolean:
      return fmt::format("boolean `{}`", n.boolean);
    case Node::Kind::unsigned_integer:
    case Node::Kind::negative_integer:
      return fmt::format("integer `{}`", n.text);
    case Node::Kind::floating:
      return fmt::format("floating point `{}`", n.text);
    case Node::Kind::string:
      return "string " + records::quoted_for_message(n.text);
    case Node::Kind::array:
      return "sequence";
    case Node::Kind::object:
      return "map";
  }
  return "value";
}

// A negative number is a wrong value and a non-integer a wrong type; for u32, 4294967296 is
// unsigned but above the maximum, so it is a wrong value too.
template <class T>
Result read_unsigned(const Node& n, T& out, std::string_view expected) {
  if (n.kind == Node::Kind::negative_integer) return std::unexpected(value_error(n, expected));
  if (n.kind != Node::Kind::unsigned_integer) return std::unexpected(type_error(n, expected));
  if (n.number > std::numeric_limits<T>::max()) return std::unexpected(value_error(n, expected));
  out = static_cast<T>(n.number);
  return {};
}

}  // namespace

std::expected<Node, std::string> parse_tree(std::string_view text) {
  // The parser skips a byte order mark; a document may not begin with one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(located("expected value", {1, 1}));
  // Starts at the text's first byte and is moved forward by whichever iterator copy the parser
  // advances.
  const char* read = text.data();
  TreeBuilder tree(text, &read);
  try {
    // Not strict: the parser takes a NUL byte for the end of the text, so what follows the
    // value is checked here.
    const bool parsed = nlohmann::json::sax_parse(
        CountingIterator(text.data(), &read), CountingIterator(text.data() + text.size(), &read),
        &tree, nlohmann::json::input_format_t::json, /*strict=*/false);
    if (!parsed) {
      // A stop without a fault recorded by TreeBuilder gets a general message placed at the text's
      // first byte.
      if (tree.error.empty()) return std::unexpected(located("invalid JSON", tree.locate(0)));
      return std::unexpected(std::move(tree.error));
    }
  } catch (const std::exception& e) {
    // Whatever the parser or a handler throws becomes the message as it stands, with no place.
    return std::unexpected(std::string(e.what()));
  }
  std::size_t after = tree.end_of_value();
  while (after < text.size() && is_space(text[after])) ++after;
  if (after < text.size())
    return std::unexpected(located("trailing characters", tree.locate(after)));
  return std::move(tree.root);
}

std::string located(std::string_view what, const Location& at) {
  return fmt::format("{} at line {} column {}", what, at.line, at.column);
}

std::string type_error(const Node& found, std::string_view expected) {
  return located(fmt::format("invalid type: {}, expected {}", found_text(found), expected),
                 found.at);
}

std::string value_error(const Node& found, std::string_view expected) {
  return located(fmt::format("invalid value: {}, expected {}", found_text(found), expected),
                 found.at);
}

// Placed at the closing bracket, where the count of items is known.
std::string length_error(const Node& found, std::string_view expected) {
  return located(fmt::format("invalid length {}, expected {}", found.items.size(), expected),
                 found.end);
}

Result read_value(const Node& n, std::string& out) {
  if (n.kind != Node::Kind::string) return std::unexpected(type_error(n, "a string"));
  out = n.text;
  return {};
}

Result read_value(const Node& n, bool& out) {
  if (n.kind != Node::Kind::boolean) return std::unexpected(type_error(n, "a boolean"));
  out = n.boolean;
  return {};
}

Result read_value(const Node& n, std::uint32_t& out) {
  return read_unsigned(n, out, "u32");
}

Result read_value(const Node& n, std::uint64_t& out) {
  return read_unsigned(n, out, "u64");
}

namespace detail {

std::string missing_error(std::string_view key, const Location& at) {
  return located(fmt::format("missing field `{}`", key), at);
}

// Placed at the repeated key's opening quote.
std::string duplicate_error(const Member& m) {
  return located(fmt::format("duplicate field `{}`", m.key), m.at);
}

// With two fields: "invalid length 1, expected struct PackRef with 2 elements"; a single field
// drops the plural s.
std::string short_error(const Node& array, std::size_t have, std::string_view record,
                        std::size_t fields) {
  return located(fmt::format("invalid length {}, expected {} with {} element{}", have, record,
                             fields, fields == 1 ? "" : "s"),
                 array.end);
}

// Points at the first element past the record's last field.
std::string trailing_error(const Node& extra) {
  return located("trailing characters", extra.at);
}

}  // namespace detail

}  // namespace vantori::json_record
