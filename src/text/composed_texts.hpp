// The composed forms (composed_text.hpp) of the texts a screen shows, made once per text and
// kept while the text is shown: composing a text of many combining marks costs far more than
// drawing it, and the texts change rarely. Held by the screen's owner; one thread (the GUI
// thread).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantori {

class ComposedTexts {
 public:
  // `text` in composed form, made on the first call for this text. Keyed by the whole text:
  // give what is drawn (a long text drawn from its start within_drawing_bound first). Valid
  // until the next call of next_frame.
  [[nodiscard]] const std::string& of(std::string_view text);
  // of() the start of `text` within the drawing bound (drawn_text.hpp): for a text drawn from
  // its start, however long.
  [[nodiscard]] const std::string& of_start(std::string_view text);

  // Forgets the texts not asked for since the previous call: call once a frame.
  void next_frame();

  [[nodiscard]] std::size_t size() const { return forms_.size(); }

 private:
  struct Form {
    std::string composed;
    bool used = true;  // asked for since the last next_frame
  };
  std::map<std::string, Form, std::less<>> forms_;
};

}  // namespace vantori
