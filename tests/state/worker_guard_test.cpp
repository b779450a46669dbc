// Nothing that escapes a worker's body ends the process: it becomes the worker's failure text.
#include "state/worker_guard.hpp"

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game/play.hpp"
#include "support/eventually.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"

namespace vantori {
namespace {

TEST(WorkerGuard, EscapesBecomeTexts) {
  struct Case {
    const char* name;
    void (*thrower)();
    std::string text;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "No hay memoria suficiente"},
      {"standard", [] { throw std::runtime_error("roto"); }, "roto"},
      {"anything", [] { throw 7; }, "Error inesperado"},
  };
  for (const auto& c : cases) {
    const auto result = worker_result([&]() -> std::expected<int, std::string> {
      c.thrower();
      return 1;
    });
    EXPECT_EQ(result, std::unexpected(c.text)) << c.name;
    bool after = false;
    run_worker([&] {
      c.thrower();
      after = true;
    });
    EXPECT_FALSE(after) << c.name;
  }
  EXPECT_EQ(worker_result([]() -> std::expected<int, std::string> { return 2; }), 2);
}

// A Play thread whose first status report runs out of memory: busy clears and the error line
// says why, and the process lives on.
TEST(WorkerGuard, PlayThreadOutOfMemoryEndsWithItsErrorText) {
  test::TempDir install;
  auto shared = std::make_shared<SharedState>();
  shared->with_lock([](SharedFields& s) { s.busy = true; });
  PlayRequest request;
  request.account = OfflineAccount{"Kelvaranx"};
  request.install_folder = install.path();
  request.shared = shared;
  request.ctx = std::make_shared<test::OutOfMemoryGui>(1);
  std::thread(play_thread, std::move(request)).detach();
  ASSERT_TRUE(test::eventually([&] { return shared.use_count() == 1; }));
  shared->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.error_text, "No hay memoria suficiente");
    EXPECT_FALSE(s.game_launched);
  });
}

}  // namespace
}  // namespace vantori
