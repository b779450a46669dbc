/*
 * Tests SharedState. Its fields start empty, and with_lock gives one locked view of SharedFields
 * and returns what its callback returns. set_status stores a text and a fraction together and asks
 * the GUI for one repaint per call.
 */
#include <thread>

#include <gtest/gtest.h>

#include "state/shared_state.hpp"
#include "support/headless_gui.hpp"

namespace vantori {
namespace {

TEST(SharedState, StartsEmpty) {
  SharedState state;
  state.with_lock([](SharedFields& s) {
    EXPECT_EQ(s.status_text, "");
    EXPECT_EQ(s.progress, 0.0F);
    EXPECT_FALSE(s.busy);
    EXPECT_FALSE(s.error_text);
    EXPECT_FALSE(s.game_launched);
    EXPECT_FALSE(s.ads[0] || s.ads[1]);
  });
}

TEST(SharedState, ConcurrentStatusCallsStayConsistent) {
  auto state = std::make_shared<SharedState>();
  test::HeadlessGui gui;
  auto worker = [&](const std::string& text, float fraction) {
    for (int i = 0; i < 2000; ++i) set_status(state, gui, text, fraction);
  };
  std::thread a(worker, "Descargando Minecraft (1/2)", 0.5F);
  std::thread b(worker, "Descargando Minecraft (2/2)", 1.0F);
  for (int i = 0; i < 2000; ++i) {
    state->with_lock([](SharedFields& s) {
      // Before either worker's first call the text is still empty, so there is no pair to compare.
      if (s.status_text.empty()) return;
      // Text and fraction always come from the same call.
      EXPECT_EQ(s.progress, s.status_text.ends_with("(1/2)") ? 0.5F : 1.0F);
    });
  }
  a.join();
  b.join();
  // Two threads of 2000 calls each make 4000 repaints, one per set_status call.
  EXPECT_EQ(gui.repaints.load(), 4000);
}

TEST(SharedState, OneShotSignalIsTakenOnce) {
  SharedState state;
  state.with_lock([](SharedFields& s) { s.game_launched = true; });
  auto take = [&] {
    // The flag is read and cleared under one lock, so only the first take can see true.
    return state.with_lock([](SharedFields& s) { return std::exchange(s.game_launched, false); });
  };
  EXPECT_TRUE(take());
  EXPECT_FALSE(take());
}

}  // namespace
}  // namespace vantori
