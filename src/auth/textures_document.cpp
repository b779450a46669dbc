#include "auth/textures_document.hpp"

#include <nlohmann/json.hpp>

#include "auth/base64.hpp"

namespace vantori {

namespace {

// The member `key` of `value` when `value` is an object holding it, else null.
const nlohmann::json* member(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

}  // namespace

SkinEntry read_textures_document(std::string_view document) {
  // Strict parse: the whole input is one value with only white space after it.
  const auto doc = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return {};
  const auto* textures = member(doc, "textures");
  const auto* skin = textures ? member(*textures, "SKIN") : nullptr;
  if (!skin || !skin->is_object()) return {};

  SkinEntry entry;
  if (const auto* url = member(*skin, "url"); url && url->is_string())
    entry.url = url->get<std::string>();
  if (const auto* metadata = member(*skin, "metadata")) {
    const auto* model = member(*metadata, "model");
    entry.slim = model && model->is_string() && model->get_ref<const std::string&>() == "slim";
  }
  return entry;
}

SkinEntry read_textures_property(std::string_view base64_value) {
  const auto bytes = decode_base64_strict(base64_value);
  if (!bytes) return {};
  return read_textures_document(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace vantori
