// Feeds arbitrary bytes to the cached asset index reader, which reads the objects straight from
// the text: it must never crash or read out of bounds, and it must refuse what the JSON tree
// reader refuses, with the same message, and otherwise read what a tree of the text holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/asset_index.hpp"
#include "net/json_document.hpp"

namespace {

bool same_objects(const vantori::AssetIndex& a, const vantori::AssetIndex& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = a[i];
    const auto y = b[i];
    if (x.name != y.name || x.hash != y.hash || x.size != y.size) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto index = vantori::AssetIndex::parse(text);
  const auto tree = vantori::parse_json_document(text);
  if (index.has_value() != tree.has_value()) std::abort();
  if (!index) {
    if (index.error() != tree.error()) std::abort();
    return 0;
  }
  if (!same_objects(*index, vantori::AssetIndex::of(*tree))) std::abort();
  return 0;
}
