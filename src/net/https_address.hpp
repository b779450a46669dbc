// Telling whether an address uses the https scheme. Pure; any thread.
#pragma once

#include <string_view>

namespace vantori {

// True when `address` parses as an absolute address whose scheme is https (in any letter case)
// and that names a host.
[[nodiscard]] bool is_https_address(std::string_view address);

}  // namespace vantori
