// Key presses and releases faster than the frames: every tap is seen down by exactly one frame,
// taps in a row each count, a held key stays down, and the modifier flags follow their keys.
#include "platform/key_taps.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantori {
namespace {

struct Step {
  std::vector<std::pair<int, bool>> events;  // arriving before the frame
};

// The key's state in each of `frames` frames, events arriving before the frames listed.
std::string shown(const std::vector<Step>& before_frames, int key, int frames) {
  KeyTaps taps;
  std::string states;
  for (int f = 0; f < frames; ++f) {
    if (f < static_cast<int>(before_frames.size()))
      for (auto [k, pressed] : before_frames[std::size_t(f)].events) taps.record(k, pressed);
    taps.next_frame();
    states += taps.down(key) ? 'D' : '.';
  }
  return states;
}

// Frames where the key went down, as ImGui counts presses.
int presses(const std::string& states) {
  int n = 0;
  for (std::size_t i = 0; i < states.size(); ++i)
    n += states[i] == 'D' && (i == 0 || states[i - 1] == '.');
  return n;
}

constexpr int k_bs = GLFW_KEY_BACKSPACE;
constexpr int k_enter = GLFW_KEY_ENTER;

TEST(KeyTaps, EachTapIsSeenByOneFrame) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int key;
    std::string states;
  };
  const std::vector<Case> cases = {
      {"a tap between two frames", {{{{k_bs, true}, {k_bs, false}}}}, k_bs, "D..."},
      {"three taps between two frames",
       {{{{k_bs, true}, {k_bs, false}, {k_bs, true}, {k_bs, false}, {k_bs, true}, {k_bs, false}}}},
       k_bs,
       "D.D.D..."},
      {"a held key", {{{{k_bs, true}}}, {}, {}, {{{k_bs, false}}}}, k_bs, "DDD....."},
      {"press and release a frame apart",
       {{{{k_enter, true}}}, {{{k_enter, false}}}},
       k_enter,
       "D..."},
      {"a tap of another key does not touch this one",
       {{{{k_enter, true}}}, {{{k_bs, true}, {k_bs, false}}}},
       k_enter,
       "DDDD"},
      {"repeated presses of a held key",
       {{{{k_bs, true}, {k_bs, true}}}, {{{k_bs, true}}}},
       k_bs,
       "DDD"},
      {"a release without a press", {{{{k_bs, false}}}}, k_bs, "..."},
      {"BackSpace of two taps in a row",
       {{{{k_bs, true}, {k_bs, false}, {k_enter, true}, {k_enter, false}}}},
       k_bs,
       "D..."},
      {"Enter of two taps in a row",
       {{{{k_bs, true}, {k_bs, false}, {k_enter, true}, {k_enter, false}}}},
       k_enter,
       ".D.."},
  };
  for (const Case& c : cases) {
    const std::string states = shown(c.steps, c.key, static_cast<int>(c.states.size()));
    EXPECT_EQ(states, c.states) << c.what;
  }
  EXPECT_EQ(presses(shown(cases[1].steps, k_bs, 8)), 3);
}

TEST(KeyTaps, WaitingEventsAskForFrames) {
  KeyTaps taps;
  EXPECT_FALSE(taps.pending());
  taps.record(k_bs, true);
  taps.record(k_bs, false);
  EXPECT_TRUE(taps.pending());
  taps.next_frame();
  EXPECT_TRUE(taps.pending());  // the release waits for the next frame
  taps.next_frame();
  EXPECT_FALSE(taps.pending());
  taps.record(-1, true);
  taps.record(KeyTaps::k_keys, true);
  EXPECT_FALSE(taps.pending());
}

TEST(KeyTaps, CtrlAStaysTogetherAsTypedBetweenFrames) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  KeyTaps taps;
  // As xdotool key ctrl+a sends it, all before one frame.
  for (auto [key, pressed] : {std::pair{GLFW_KEY_LEFT_CONTROL, true},
                              {GLFW_KEY_A, true},
                              {GLFW_KEY_A, false},
                              {GLFW_KEY_LEFT_CONTROL, false}})
    taps.record(key, pressed);
  // Ctrl first, then A with Ctrl still down, then both up.
  const std::vector<std::pair<bool, bool>> frames = {{true, false}, {true, true}, {false, false}};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    taps.next_frame();
    show_keys(taps, io);
    EXPECT_EQ(io.KeyCtrl, frames[f].first) << "frame " << f;
    EXPECT_EQ(io.KeysDown[GLFW_KEY_A], frames[f].second) << "frame " << f;
    EXPECT_FALSE(io.KeyShift || io.KeyAlt || io.KeySuper);
  }
  EXPECT_FALSE(taps.pending());
  // Either key of a pair sets its flag.
  for (int key :
       {GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_SUPER}) {
    taps.record(key, true);
    taps.next_frame();
  }
  show_keys(taps, io);
  EXPECT_TRUE(io.KeyCtrl && io.KeyShift && io.KeyAlt && io.KeySuper);
  ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace vantori
