/*
 * Both account forms have a name field, so one generic visitor returns it.
 */
#include "settings/settings.hpp"

namespace vantori {

const std::string& account_name(const Account& account) {
  return std::visit([](const auto& a) -> const std::string& { return a.name; }, account);
}

}  // namespace vantori
