/*
 * Reads a skin's url and arm model from the session service's textures property. The base64 text
 * is decoded strictly and then parsed as one JSON document, and any failure gives an empty
 * SkinEntry.
 */
#include "auth/textures_document.hpp"

#include <nlohmann/json.hpp>

#include "auth/base64.hpp"
#include "net/json_document.hpp"
#include "net/json_members.hpp"

namespace vantori {

SkinEntry read_textures_document(std::string_view document) {
  // Strict parse: the whole input is one value with only white space after it.
  const auto doc = parse_json_document(document);
  if (!doc) return {};
  const nlohmann::json& skin = member(member(*doc, "textures"), "SKIN");
  if (!skin.is_object()) return {};

  SkinEntry entry;
  entry.url = optional_text(member(skin, "url"));
  // Comparing the optional with "slim" is false when the model is missing or not text, so those
  // cases read as the wide model.
  entry.slim = optional_text(member(member(skin, "metadata"), "model")) == "slim";
  return entry;
}

SkinEntry read_textures_property(std::string_view base64_value) {
  const auto bytes = decode_base64_strict(base64_value);
  if (!bytes) return {};
  return read_textures_document(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace vantori
