// The operating system's own text for an error number, passed to the player as it is.
#pragma once

#include <string>

namespace vantori {

[[nodiscard]] std::string system_error_text(int error);

}  // namespace vantori
