// What the player needs to finish a Microsoft sign-in, shown while the sign-in thread polls.
#pragma once

#include <string>

namespace vantori {

struct DeviceCodePrompt {
  std::string user_code;         // the code the player types in the browser, as sent
  std::string verification_uri;  // where the player types it, as sent
};

}  // namespace vantori
