// VANTORI_PREVIEW: words that preset the screens for one run (previews and screenshots).
// Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace vantori {

// Each flag is set when its word occurs anywhere in the text (case-sensitive substring test;
// words combine, other text is ignored).
struct PreviewPresets {
  bool options = false;  // "options": the options page is open
  bool light = false;    // "light": light theme
  bool still = false;    // "still": the still picture instead of the video
  bool account = false;  // "account": the offline account "Kelvaran"
  bool code = false;     // "code": the event code entry is shown
  bool turn = false;     // "turn": the skin view turned to 2.4 radians
};

[[nodiscard]] PreviewPresets preview_presets(std::string_view text);

// The variable's text; absent or not valid UTF-8 gives the empty text.
[[nodiscard]] std::string_view preview_text(const char* value);

}  // namespace vantori
