// The objects of an asset index, read straight from the document's text: a repeated Play reads
// the cached index of thousands of objects, and a generic JSON tree of it costs more to build
// and free than everything else the installer does with it. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantori {

// The members of "objects" that the installer reads, by member name in ascending byte order;
// a name given twice keeps its last value, as does a repeated "hash" or "size".
class AssetIndex {
 public:
  struct Object {
    std::string_view name;
    std::optional<std::string_view> hash;  // "hash" when it is a text
    std::optional<std::uint64_t> size;     // "size" when it is a whole number of 0 or more
  };

  // `text` as one JSON document, under the rules of parse_json_document; otherwise the JSON
  // reader's message. A document without an "objects" object has no objects.
  [[nodiscard]] static std::expected<AssetIndex, std::string> parse(std::string_view text);
  // The same for a document already held as a tree (tests build theirs this way); the installer
  // reads text only.
  [[nodiscard]] static AssetIndex of(const nlohmann::json& index);

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] Object operator[](std::size_t i) const;

  // Filled by the reader only.
  struct Entry {
    std::size_t name_at = 0, name_size = 0;
    std::size_t hash_at = 0, hash_size = 0;
    bool hash_is_text = false;
    std::optional<std::uint64_t> size;
  };

 private:
  friend class AssetIndexReader;
  std::string texts_;  // every name and hash, back to back
  std::vector<Entry> entries_;
};

}  // namespace vantori
