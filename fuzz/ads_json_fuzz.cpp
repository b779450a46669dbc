// Feeds arbitrary bytes, read as the HTTP client reads an answer, to the ads.json reader: it
// must never crash, must leave a slot alone exactly where its key is missing or null, and may
// take only texts for an ad's picture, title and address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/json_answer.hpp"
#include "main/startup_documents.hpp"

namespace {

// The member `key` of `value` when it is a text, else the empty text.
std::string text_member(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return {};
  const auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto ads = json_answer(data, size);
  if (!ads) return 0;
  const auto entries = vantori::ad_entries(*ads);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const char* key = vantori::k_ad_keys[i];
    const bool given = ads->is_object() && ads->contains(key) && !(*ads)[key].is_null();
    if (entries[i].has_value() != given) std::abort();
    if (!given) continue;
    const auto& value = (*ads)[key];
    const bool has_image =
        value.is_object() && value.contains("image") && value["image"].is_string();
    if (entries[i]->image.has_value() != has_image) std::abort();
    if (has_image && *entries[i]->image != value["image"].get<std::string>()) std::abort();
    if (entries[i]->title != text_member(value, "title")) std::abort();
    if (entries[i]->url != text_member(value, "url")) std::abort();
  }
  return 0;
}
