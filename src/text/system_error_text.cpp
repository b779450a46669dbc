/*
 * Gets an error number's message from std::system_category, unchanged.
 */
#include "text/system_error_text.hpp"

#include <system_error>

namespace vantori {

std::string system_error_text(int error) {
  return std::system_category().message(error);
}

}  // namespace vantori
