// A Config for network tests: short read time-out and retry pauses, so failure paths finish
// quickly. Tests set it in SetUp and put default_config() back in TearDown.
#pragma once

#include <chrono>

#include "state/config.hpp"

namespace vantori::test {

[[nodiscard]] inline Config fast_net_config() {
  using namespace std::chrono_literals;
  Config c = default_config();
  c.connect_timeout = 5s;
  c.read_timeout = 1s;
  c.retry_pauses = {10ms, 20ms};
  return c;
}

}  // namespace vantori::test
