/*
 * Checks the length in bytes, then each byte; any non-ASCII byte, including parts of multibyte
 * characters, fails.
 */
#include "ui/offline_name.hpp"

namespace vantori {

bool offline_name_valid(std::string_view name) {
  if (name.size() < 3 || name.size() > 16) return false;
  for (char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_') return false;
  }
  return true;
}

}  // namespace vantori
