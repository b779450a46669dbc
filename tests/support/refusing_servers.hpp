// A launcher configuration for real-window tests whose screens are fed by hand: every server
// refuses at once, so the workers the application starts end quickly. Any thread.
#pragma once

#include "state/config.hpp"

namespace vantori::test {

[[nodiscard]] Config refusing_servers();

}  // namespace vantori::test
