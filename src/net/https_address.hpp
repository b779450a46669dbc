// Telling whether an address is a web address, or an https one. Pure; any thread.
#pragma once

#include <string_view>

namespace vantori {

// True when `address` parses as an absolute address whose scheme is https (in any letter case)
// and that names a host.
[[nodiscard]] bool is_https_address(std::string_view address);

// True when `address` is, as it stands, an absolute address beginning with "http://" or
// "https://" (the scheme in any letter case) that names a host: nothing before the scheme, no
// spaces or control characters.
[[nodiscard]] bool is_web_address(std::string_view address);

}  // namespace vantori
