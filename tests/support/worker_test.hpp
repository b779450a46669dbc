// A fixture for worker threads that report into SharedState: one local server that plays both
// the asset server and the event server, an install folder, a fresh SharedState and a headless
// GUI. Tests run the worker's body on the test thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "state/shared_state.hpp"
#include "support/fast_net_config.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"
#include "support/test_server.hpp"

namespace vantori::test {

class WorkerTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    Config c = config();
    c.asset_server = server.url();
    c.event_server = server.url();
    set_config(c);
    fresh_state();
  }

  // A new record and GUI, with `prepare` applied to the record.
  virtual void prepare(SharedFields& /*fields*/) {}
  void fresh_state() {
    shared = std::make_shared<SharedState>();
    shared->with_lock([&](SharedFields& s) { prepare(s); });
    gui = std::make_shared<HeadlessGui>();
  }

  // Pictures are read up to 1 MiB from now on, and GET `path` answers without end; gives the
  // count of bytes the server sent.
  std::shared_ptr<std::atomic<std::size_t>> serve_endless_picture(const std::string& path) {
    Config c = config();
    c.picture_limit = 1024 * 1024;
    set_config(c);
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    server.on("GET", path, endless_answer(sent));
    return sent;
  }

  TestServer server;
  TempDir install;
  SharedHandle shared;
  std::shared_ptr<HeadlessGui> gui;
};

// The paths of an optional-mod list, in its order.
[[nodiscard]] inline std::vector<std::string> keys(const std::map<std::string, Optional>& mods) {
  std::vector<std::string> out;
  for (const auto& [path, mod] : mods) out.push_back(path);
  return out;
}

}  // namespace vantori::test
