// A Config for network tests: short retry pauses, so failure paths finish
// quickly. NetTest sets it for each test and puts the default back afterwards.
#pragma once

#include <chrono>

#include <gtest/gtest.h>

#include "state/config.hpp"

namespace vantori::test {

[[nodiscard]] inline Config fast_net_config() {
  using namespace std::chrono_literals;
  Config c = default_config();
  c.connect_timeout = 5s;
  c.read_timeout = 10s;  // long enough for a loaded machine under a sanitizer
  c.retry_pauses = {10ms, 20ms};
  return c;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override { set_config(fast_net_config()); }
  void TearDown() override { set_config(default_config()); }
};

}  // namespace vantori::test
