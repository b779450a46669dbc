// A launcher configuration for real-window tests and benchmarks whose screens are fed by hand:
// every server the launcher may ask is a local address that refuses at once, so the workers the
// application starts end quickly and nothing asks for an address (or a name) outside the
// machine. Any thread.
#pragma once

#include "state/config.hpp"

namespace vantori::test {

[[nodiscard]] Config refusing_servers();

}  // namespace vantori::test
