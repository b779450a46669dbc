// Where the identity platform, Xbox Live, XSTS and the game services answer, below each
// service's base address: one list for the fakes, the test world and the tests that script them.
#pragma once

namespace vantori::test {

inline constexpr const char* k_device_code_path = "/consumers/oauth2/v2.0/devicecode";
inline constexpr const char* k_token_path = "/consumers/oauth2/v2.0/token";
inline constexpr const char* k_xbl_path = "/user/authenticate";
inline constexpr const char* k_xsts_path = "/xsts/authorize";
inline constexpr const char* k_login_path = "/authentication/login_with_xbox";
inline constexpr const char* k_profile_path = "/minecraft/profile";

}  // namespace vantori::test
