#include "game/asset_index.hpp"

#include <algorithm>
#include <numeric>

#include "net/json_document.hpp"
#include "text/utf8.hpp"

namespace vantori {

// Keeps "objects"."{name}"."hash" and ."size" as the JSON reader reports the values, and skips
// everything else. Depth 1 is the document's own members, 2 those of "objects", 3 those of
// one object.
class AssetIndexReader {
 public:
  using json = nlohmann::json;

  explicit AssetIndexReader(AssetIndex& index) : index_(index) {}

  bool null() { return value(Kind::other); }
  bool boolean(bool) { return value(Kind::other); }
  bool number_integer(json::number_integer_t) { return value(Kind::other); }
  bool number_unsigned(json::number_unsigned_t number) {
    number_ = number;
    return value(Kind::whole_number);
  }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Kind::other); }
  bool string(json::string_t& text) {
    text_ = &text;
    return value(Kind::text);
  }
  bool binary(json::binary_t&) { return value(Kind::other); }
  bool start_object(std::size_t) {
    value(Kind::object);
    ++depth_;
    return true;
  }
  bool start_array(std::size_t) {
    value(Kind::other);
    ++depth_;
    return true;
  }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(json::string_t& key) {
    if (depth_ == 1) {
      objects_next_ = key == "objects";
    } else if (depth_ == 2 && in_objects_) {
      name_at_ = index_.texts_.size();
      index_.texts_ += key;
    } else if (depth_ == 3 && in_object_) {
      field_ = key == "hash" ? Field::hash : key == "size" ? Field::size : Field::other;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = to_valid_utf8(e.what());
    return false;
  }

  std::string error;

 private:
  enum class Kind { object, text, whole_number, other };
  enum class Field { hash, size, other };

  // A value begins at the current depth (a container before its members).
  bool value(Kind kind) {
    if (depth_ == 1 && objects_next_) {
      // The last "objects" member is the one that counts.
      index_.entries_.clear();
      index_.texts_.clear();
      in_objects_ = kind == Kind::object;
      objects_next_ = false;
    } else if (depth_ == 2 && in_objects_) {
      AssetIndex::Entry entry;
      entry.name_at = name_at_;
      entry.name_size = index_.texts_.size() - name_at_;
      index_.entries_.push_back(entry);
      in_object_ = kind == Kind::object;
      field_ = Field::other;
    } else if (depth_ == 3 && in_object_) {
      AssetIndex::Entry& entry = index_.entries_.back();
      if (field_ == Field::hash) {
        entry.hash_is_text = kind == Kind::text;
        if (entry.hash_is_text) {
          entry.hash_at = index_.texts_.size();
          entry.hash_size = text_->size();
          index_.texts_ += *text_;
        }
      } else if (field_ == Field::size) {
        entry.size = kind == Kind::whole_number ? std::optional(number_) : std::nullopt;
      }
    }
    return true;
  }

  bool end() {
    --depth_;
    if (depth_ == 1) in_objects_ = false;
    if (depth_ == 2) in_object_ = false;
    return true;
  }

  AssetIndex& index_;
  int depth_ = 0;
  bool objects_next_ = false;  // the member being read at depth 1 is "objects"
  bool in_objects_ = false;    // the container open at depth 2 is the "objects" object
  bool in_object_ = false;     // the container open at depth 3 is an object of "objects"
  Field field_ = Field::other;
  std::size_t name_at_ = 0;
  const json::string_t* text_ = nullptr;
  json::number_unsigned_t number_ = 0;
};

namespace {

// In member-name order with the last value of a repeated name, as a JSON object holds them. An
// index written by the launcher is in that order already.
void sort_by_name(std::string_view texts, std::vector<AssetIndex::Entry>& entries) {
  const auto name = [texts](const AssetIndex::Entry& e) {
    return texts.substr(e.name_at, e.name_size);
  };
  const bool ordered = std::ranges::adjacent_find(entries, [&](const auto& a, const auto& b) {
                         return name(a) >= name(b);
                       }) == entries.end();
  if (ordered) return;
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(
      order, [&](std::size_t a, std::size_t b) { return name(entries[a]) < name(entries[b]); });
  std::vector<AssetIndex::Entry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const bool last_of_name =
        i + 1 == order.size() || name(entries[order[i]]) != name(entries[order[i + 1]]);
    if (last_of_name) sorted.push_back(entries[order[i]]);
  }
  entries = std::move(sorted);
}

}  // namespace

std::expected<AssetIndex, std::string> AssetIndex::parse(std::string_view text) {
  if (auto refused = nesting_refusal(text)) return std::unexpected(std::move(*refused));
  AssetIndex index;
  AssetIndexReader reader(index);
  try {
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) {
      return std::unexpected(std::move(reader.error));
    }
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (auto refused = nul_byte_refusal(text)) return std::unexpected(std::move(*refused));
  sort_by_name(index.texts_, index.entries_);
  return index;
}

AssetIndex AssetIndex::of(const nlohmann::json& index) {
  // A document that was read once reads again from its own compact text.
  auto read = parse(index.dump());
  return read ? std::move(*read) : AssetIndex{};
}

AssetIndex::Object AssetIndex::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  const std::string_view texts = texts_;
  Object object{texts.substr(e.name_at, e.name_size), std::nullopt, e.size};
  if (e.hash_is_text) object.hash = texts.substr(e.hash_at, e.hash_size);
  return object;
}

}  // namespace vantori
