// Readable colours in test failure messages.
#pragma once

#include <ostream>

#include "ui/color.hpp"

namespace vantori {

inline void PrintTo(const Color32& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

}  // namespace vantori
