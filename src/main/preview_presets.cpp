/*
 * Reads preset flags out of the VANTORI_PREVIEW text.
 */
#include "main/preview_presets.hpp"

#include "text/utf8.hpp"

namespace vantori {

PreviewPresets preview_presets(std::string_view text) {
  auto has = [text](std::string_view word) { return text.find(word) != std::string_view::npos; };
  return {
      .options = has("options"),
      .light = has("light"),
      .still = has("still"),
      .account = has("account"),
      .code = has("code"),
      .turn = has("turn"),
  };
}

std::string_view preview_text(const char* value) {
  if (value == nullptr || !is_valid_utf8(value)) return {};
  // The view points into the caller's string and lives only as long as that string does.
  return value;
}

}  // namespace vantori
