// The offline name rule of the play panel. Pure; any thread.
#pragma once

#include <string_view>

namespace vantori {

// 3 to 16 bytes, each an ASCII letter, digit or "_"; the text exactly as typed, not trimmed.
[[nodiscard]] bool offline_name_valid(std::string_view name);

}  // namespace vantori
