/*
 * Caches composed forms in a map keyed by the drawn text, dropping entries not asked for between
 * two next_frame calls.
 */
#include "text/composed_texts.hpp"

#include <utility>

#include "text/composed_text.hpp"
#include "text/drawn_text.hpp"

namespace vantori {

const std::string& ComposedTexts::of(std::string_view text) {
  if (const auto found = forms_.find(text); found != forms_.end()) {
    found->second.used = true;
    return found->second.composed;
  }
  std::string composed = composed_form(text).value_or(std::string(text));
  return forms_.emplace(std::string(text), Form{std::move(composed)}).first->second.composed;
}

const std::string& ComposedTexts::of_start(std::string_view text) {
  std::string scratch;
  // of copies the key into the map before scratch, which the bounded view may point into, is
  // destroyed.
  return of(within_drawing_bound(text, scratch));
}

void ComposedTexts::next_frame() {
  std::erase_if(forms_, [](const auto& entry) { return !entry.second.used; });
  for (auto& [text, form] : forms_) form.used = false;
}

}  // namespace vantori
