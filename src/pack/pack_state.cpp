#include "pack/pack_state.hpp"

#include <array>
#include <memory>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "net/read_whole_file.hpp"

namespace vantori {

namespace {

// A JSON value as written, objects keeping repeated keys in their order: the records refuse a
// repeated key while the maps keep the last one, which a plain parse (last key wins) can't tell.
struct JsonMember;

struct JsonNode {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;  // a string's value or a number as written
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string key;
  JsonNode value;
};

// Deeper documents are refused: no pack-state.json of ours nests beyond 5 levels, and this keeps
// the recursive walk and release of the tree within any thread's stack.
constexpr std::size_t k_max_depth = 128;

class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  JsonNode root;
  std::string error;

  bool null() override { return put(JsonNode{}); }
  bool boolean(bool b) override {
    JsonNode n;
    n.kind = JsonNode::Kind::boolean;
    n.boolean = b;
    return put(std::move(n));
  }
  bool number_integer(number_integer_t v) override { return number(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& s) override { return number(s); }
  bool string(string_t& s) override {
    JsonNode n;
    n.kind = JsonNode::Kind::string;
    n.text = std::move(s);
    return put(std::move(n));
  }
  bool binary(binary_t&) override { return fail("unexpected binary value"); }
  bool start_object(std::size_t) override { return open(JsonNode::Kind::object); }
  bool key(string_t& k) override {
    stack_.back()->members.push_back(JsonMember{std::move(k), JsonNode{}});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonNode::Kind::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(e.what());
  }

 private:
  std::vector<JsonNode*> stack_;
  bool started_ = false;

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }
  bool number(std::string text) {
    JsonNode n;
    n.kind = JsonNode::Kind::number;
    n.text = std::move(text);
    return put(std::move(n));
  }
  // Places a value in the open container (after its key), or as the root.
  JsonNode* place(JsonNode n) {
    if (stack_.empty()) {
      started_ = true;
      root = std::move(n);
      return &root;
    }
    JsonNode* parent = stack_.back();
    if (parent->kind == JsonNode::Kind::array) {
      parent->items.push_back(std::move(n));
      return &parent->items.back();
    }
    parent->members.back().value = std::move(n);
    return &parent->members.back().value;
  }
  bool put(JsonNode n) {
    place(std::move(n));
    return true;
  }
  bool open(JsonNode::Kind kind) {
    if (stack_.size() >= k_max_depth) return fail("recursion limit exceeded");
    JsonNode n;
    n.kind = kind;
    // Pointers into a parent stay valid: a parent's vectors grow only while it is on top.
    stack_.push_back(place(std::move(n)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
};

using Fail = std::unexpected<std::string>;

std::string found_text(const JsonNode& n) {
  switch (n.kind) {
    case JsonNode::Kind::null:
      return "null";
    case JsonNode::Kind::boolean:
      return fmt::format("boolean `{}`", n.boolean);
    case JsonNode::Kind::number:
      return fmt::format("number `{}`", n.text);
    case JsonNode::Kind::string:
      return "string";
    case JsonNode::Kind::array:
      return "array";
    case JsonNode::Kind::object:
      return "map";
  }
  return "value";
}

Fail type_error(const JsonNode& n, std::string_view expected) {
  return Fail(fmt::format("invalid type: {}, expected {}", found_text(n), expected));
}

Fail length_error(const JsonNode& n, std::string_view expected) {
  return Fail(fmt::format("invalid length {}, expected {}", n.items.size(), expected));
}

std::expected<std::string, std::string> read_string(const JsonNode& n) {
  if (n.kind != JsonNode::Kind::string) return type_error(n, "a string");
  return n.text;
}

std::expected<bool, std::string> read_bool(const JsonNode& n) {
  if (n.kind != JsonNode::Kind::boolean) return type_error(n, "a boolean");
  return n.boolean;
}

// A record's object: refuses any key given twice.
std::expected<void, std::string> no_repeated_key(const JsonNode& n) {
  std::set<std::string_view> keys;
  for (const auto& [k, v] : n.members)
    if (!keys.insert(k).second) return Fail(fmt::format("duplicate field `{}`", k));
  return {};
}

// Reads the members of a record object whose keys are `names` (in field order) through
// read(position, value); any other key is skipped. Gives the first missing required field.
template <std::size_t N, class Read>
std::expected<void, std::string> read_members(const JsonNode& n,
                                              const std::array<std::string_view, N>& names,
                                              const std::array<bool, N>& required, Read&& read) {
  if (auto r = no_repeated_key(n); !r) return r;
  std::array<bool, N> seen{};
  for (const auto& [k, v] : n.members) {
    for (std::size_t i = 0; i < N; ++i) {
      if (k != names[i]) continue;
      if (auto r = read(i, v); !r) return r;
      seen[i] = true;
    }
  }
  for (std::size_t i = 0; i < N; ++i)
    if (required[i] && !seen[i]) return Fail(fmt::format("missing field `{}`", names[i]));
  return {};
}

// The array form: exactly one value per field, in field order.
template <std::size_t N, class Read>
std::expected<void, std::string> read_items(const JsonNode& n, std::string_view record,
                                            Read&& read) {
  if (n.items.size() != N) return length_error(n, fmt::format("{} with {} elements", record, N));
  for (std::size_t i = 0; i < N; ++i)
    if (auto r = read(i, n.items[i]); !r) return r;
  return {};
}

template <std::size_t N, class Read>
std::expected<void, std::string> read_record(const JsonNode& n, std::string_view record,
                                             const std::array<std::string_view, N>& names,
                                             const std::array<bool, N>& required, Read&& read) {
  if (n.kind == JsonNode::Kind::object) return read_members(n, names, required, read);
  if (n.kind == JsonNode::Kind::array) return read_items<N>(n, record, read);
  return type_error(n, record);
}

template <class T>
std::expected<void, std::string> assign(T& out, std::expected<T, std::string> value) {
  if (!value) return Fail(std::move(value.error()));
  out = std::move(*value);
  return {};
}

std::expected<Optional, std::string> read_optional(const JsonNode& n) {
  Optional o;
  auto r = read_record<3>(n, "struct Optional", {"name", "description", "default"},
                          {true, true, true}, [&](std::size_t i, const JsonNode& v) {
                            switch (i) {
                              case 0:
                                return assign(o.name, read_string(v));
                              case 1:
                                return assign(o.description, read_string(v));
                              default:
                                return assign(o.default_, read_bool(v));
                            }
                          });
  if (!r) return Fail(std::move(r.error()));
  return o;
}

std::expected<Entry, std::string> read_entry(const JsonNode& n) {
  Entry e;
  auto r = read_record<6>(
      n, "struct Entry", {"path", "url", "hash_format", "hash", "preserve", "optional"},
      {true, true, true, true, true, false},
      [&](std::size_t i, const JsonNode& v) -> std::expected<void, std::string> {
        switch (i) {
          case 0:
            return assign(e.path, read_string(v));
          case 1:
            return assign(e.url, read_string(v));
          case 2:
            return assign(e.hash_format, read_string(v));
          case 3:
            return assign(e.hash, read_string(v));
          case 4:
            return assign(e.preserve, read_bool(v));
          default:
            if (v.kind == JsonNode::Kind::null) {
              e.optional.reset();
              return {};
            }
            auto o = read_optional(v);
            if (!o) return Fail(std::move(o.error()));
            e.optional = std::move(*o);
            return {};
        }
      });
  if (!r) return Fail(std::move(r.error()));
  return e;
}

using Metas = decltype(State::metas);

std::expected<Metas, std::string> read_metas(const JsonNode& n) {
  if (n.kind != JsonNode::Kind::object) return type_error(n, "a map");
  Metas metas;
  for (const auto& [k, v] : n.members) {
    if (v.kind != JsonNode::Kind::array) return type_error(v, "a tuple of size 2");
    if (v.items.size() != 2) return length_error(v, "a tuple of size 2");
    auto digest = read_string(v.items[0]);
    if (!digest) return Fail(std::move(digest.error()));
    std::optional<Entry> entry;
    if (v.items[1].kind != JsonNode::Kind::null) {
      auto e = read_entry(v.items[1]);
      if (!e) return Fail(std::move(e.error()));
      entry = std::move(*e);
    }
    metas.insert_or_assign(k, std::pair{std::move(*digest), std::move(entry)});  // last wins
  }
  return metas;
}

std::expected<std::map<std::string, std::string>, std::string> read_installed(const JsonNode& n) {
  if (n.kind != JsonNode::Kind::object) return type_error(n, "a map");
  std::map<std::string, std::string> installed;
  for (const auto& [k, v] : n.members) {
    auto digest = read_string(v);
    if (!digest) return Fail(std::move(digest.error()));
    installed.insert_or_assign(k, std::move(*digest));  // last wins
  }
  return installed;
}

std::expected<State, std::string> read_state(const JsonNode& n) {
  State s;
  auto r = read_record<2>(n, "struct State", {"metas", "installed"}, {true, true},
                          [&](std::size_t i, const JsonNode& v) {
                            return i == 0 ? assign(s.metas, read_metas(v))
                                          : assign(s.installed, read_installed(v));
                          });
  if (!r) return Fail(std::move(r.error()));
  return s;
}

void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void put_entry(std::string& out, const Entry& e) {
  out += "{\"path\":";
  put_string(out, e.path);
  out += ",\"url\":";
  put_string(out, e.url);
  out += ",\"hash_format\":";
  put_string(out, e.hash_format);
  out += ",\"hash\":";
  put_string(out, e.hash);
  out += e.preserve ? ",\"preserve\":true" : ",\"preserve\":false";
  out += ",\"optional\":";
  if (!e.optional) {
    out += "null";
  } else {
    out += "{\"name\":";
    put_string(out, e.optional->name);
    out += ",\"description\":";
    put_string(out, e.optional->description);
    out += e.optional->default_ ? ",\"default\":true}" : ",\"default\":false}";
  }
  out += '}';
}

}  // namespace

std::expected<State, std::string> parse_pack_state(std::string_view text) {
  // The JSON library skips a byte order mark and stops at a NUL byte as if the text ended
  // there; neither is whitespace, and raw NUL is allowed nowhere in JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return Fail("expected value at line 1 column 1");
  if (text.find('\0') != std::string_view::npos) return Fail("NUL byte in the document");
  try {
    TreeBuilder tree;
    if (!nlohmann::json::sax_parse(text, &tree, nlohmann::json::input_format_t::json, true))
      return Fail(tree.error.empty() ? std::string("invalid JSON") : tree.error);
    return read_state(tree.root);
  } catch (const std::exception& e) {
    return Fail(std::string(e.what()));
  }
}

std::optional<State> parse_pack_state_opt(std::string_view text) {
  auto state = parse_pack_state(text);
  if (!state) return std::nullopt;
  return std::move(*state);
}

State read_pack_state(const std::filesystem::path& state_path) {
  const auto text = read_whole_file(state_path);
  if (!text) return {};
  return parse_pack_state_opt(*text).value_or(State{});
}

std::string pack_state_to_json(const State& state) {
  std::string out = "{\"metas\":{";
  bool first = true;
  for (const auto& [file, meta] : state.metas) {
    if (!first) out += ',';
    first = false;
    put_string(out, file);
    out += ":[";
    put_string(out, meta.first);
    out += ',';
    if (meta.second) {
      put_entry(out, *meta.second);
    } else {
      out += "null";
    }
    out += ']';
  }
  out += "},\"installed\":{";
  first = true;
  for (const auto& [path, digest] : state.installed) {  // std::map: ascending byte order
    if (!first) out += ',';
    first = false;
    put_string(out, path);
    out += ':';
    put_string(out, digest);
  }
  out += "}}";
  return out;
}

}  // namespace vantori
