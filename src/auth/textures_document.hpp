// Reading the skin entry out of the session service's textures property.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantori {

struct SkinEntry {
  std::optional<std::string> url;  // none = use the default skin's address
  bool slim = false;               // "metadata"."model" is exactly "slim"
};

// Reads "textures"."SKIN" of the decoded textures document (one JSON value, only white space
// after it). A document that does not parse, or lacks the objects, gives no url and not slim.
[[nodiscard]] SkinEntry read_textures_document(std::string_view document);

// The base64 "value" of the textures property, decoded strictly and read as above.
[[nodiscard]] SkinEntry read_textures_property(std::string_view base64_value);

}  // namespace vantori
