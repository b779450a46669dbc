// Key presses, releases and typed characters faster than the frames: every tap is seen down by
// exactly one frame, taps in a row each count, a held key stays down, the modifier flags follow
// their keys (a shortcut keeps its modifier even when the modifier is let go first), and a name
// field edited between two frames ends as if typed slowly.
#include "platform/window/keyboard_queue.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_imgui.hpp"
#include "ui/text_field.hpp"

namespace vantori {
namespace {

struct Step {
  std::vector<std::pair<int, bool>> events;  // arriving before the frame
};

// The key's state in each of `frames` frames, events arriving before the frames listed.
std::string shown(const std::vector<Step>& before_frames, int key, int frames) {
  KeyboardQueue taps;
  std::string states;
  for (int f = 0; f < frames; ++f) {
    if (f < static_cast<int>(before_frames.size()))
      for (auto [k, pressed] : before_frames[std::size_t(f)].events) taps.record_key(k, pressed);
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

TEST(KeyboardQueue, EachTapIsSeenByOneFrame) {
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

TEST(KeyboardQueue, WaitingEventsAskForFrames) {
  KeyboardQueue taps;
  EXPECT_FALSE(taps.pending());
  taps.record_key(k_bs, true);
  taps.record_key(k_bs, false);
  EXPECT_TRUE(taps.pending());
  taps.next_frame();
  EXPECT_TRUE(taps.pending());  // the release waits for the next frame
  taps.next_frame();
  EXPECT_FALSE(taps.pending());
  taps.record_key(-1, true);
  taps.record_key(KeyboardQueue::k_keys, true);
  EXPECT_FALSE(taps.pending());
}

TEST(KeyboardQueue, CtrlAStaysTogetherAsTypedBetweenFrames) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  KeyboardQueue taps;
  // As xdotool key ctrl+a sends it, all before one frame.
  for (auto [key, pressed] : {std::pair{GLFW_KEY_LEFT_CONTROL, true},
                              {GLFW_KEY_A, true},
                              {GLFW_KEY_A, false},
                              {GLFW_KEY_LEFT_CONTROL, false}})
    taps.record_key(key, pressed);
  // Ctrl first, then A with Ctrl still down, then both up.
  const std::vector<std::pair<bool, bool>> frames = {{true, false}, {true, true}, {false, false}};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    taps.next_frame();
    hand_to_imgui(taps, io);
    EXPECT_EQ(io.KeyCtrl, frames[f].first) << "frame " << f;
    EXPECT_EQ(io.KeysDown[GLFW_KEY_A], frames[f].second) << "frame " << f;
    EXPECT_FALSE(io.KeyShift || io.KeyAlt || io.KeySuper);
  }
  EXPECT_FALSE(taps.pending());
  // Either key of a pair sets its flag.
  for (int key :
       {GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_SUPER}) {
    taps.record_key(key, true);
    taps.next_frame();
  }
  hand_to_imgui(taps, io);
  EXPECT_TRUE(io.KeyCtrl && io.KeyShift && io.KeyAlt && io.KeySuper);
  ImGui::DestroyContext(context);
}

TEST(KeyboardQueue, RolledShortcutsKeepTheirModifier) {
  struct Case {
    const char* what;
    int modifier;
    int key;
  };
  const Case cases[] = {
      {"Ctrl+A", GLFW_KEY_LEFT_CONTROL, GLFW_KEY_A},
      {"Ctrl+BackSpace", GLFW_KEY_LEFT_CONTROL, GLFW_KEY_BACKSPACE},
      {"Shift+Home", GLFW_KEY_LEFT_SHIFT, GLFW_KEY_HOME},
      {"Shift+Left", GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_LEFT},
  };
  // The modifier let go before the key (a rolled shortcut), and after it.
  enum class Order { Rolled, Nested };
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  for (const Case& c : cases) {
    for (Order order : {Order::Rolled, Order::Nested}) {
      const char* order_name = order == Order::Rolled ? "rolled" : "nested";
      KeyboardQueue keyboard;
      keyboard.record_key(c.modifier, true);
      keyboard.record_key(c.key, true);
      if (order == Order::Rolled) keyboard.record_key(c.modifier, false);
      keyboard.record_key(c.key, false);
      if (order == Order::Nested) keyboard.record_key(c.modifier, false);
      int frames = 0;
      bool seen_down = false;
      for (; frames < 10 && (keyboard.pending() || !seen_down); ++frames) {
        keyboard.next_frame();
        hand_to_imgui(keyboard, io);
        if (seen_down || !io.KeysDown[c.key]) continue;
        seen_down = true;
        const bool ctrl = c.modifier == GLFW_KEY_LEFT_CONTROL;
        EXPECT_EQ(io.KeyCtrl, ctrl) << c.what << ", " << order_name << ", frame " << frames;
        EXPECT_EQ(io.KeyShift, !ctrl) << c.what << ", " << order_name << ", frame " << frames;
      }
      EXPECT_TRUE(seen_down) << c.what << ", " << order_name;
      EXPECT_FALSE(keyboard.pending()) << c.what << ", " << order_name;
      EXPECT_FALSE(keyboard.down(c.key) || keyboard.down(c.modifier)) << c.what;
    }
  }
  ImGui::DestroyContext(context);
}

// What the window system sends for one key: a tap, with the character it types if any, or a
// chord of a modifier held around another key's tap.
struct Tap {
  int key;
  unsigned int typed = 0;  // the character, 0 for none
  int held = 0;            // a modifier held around the tap, 0 for none
  bool rolled = false;     // the modifier let go before the key, as a quick hand does
};

void send(KeyboardQueue& keyboard, const Tap& tap) {
  if (tap.held != 0) keyboard.record_key(tap.held, true);
  keyboard.record_key(tap.key, true);
  if (tap.typed != 0) keyboard.record_character(tap.typed);
  if (tap.held != 0 && tap.rolled) keyboard.record_key(tap.held, false);
  keyboard.record_key(tap.key, false);
  if (tap.held != 0 && !tap.rolled) keyboard.record_key(tap.held, false);
}

Tap letter(char c) {
  return {GLFW_KEY_A + (c - 'a'), static_cast<unsigned char>(c)};
}

// ImGui's text field fed by the queue, with the key numbers the GLFW backend maps.
class NameField {
 public:
  explicit NameField(std::string text) : text_(std::move(text)) {
    ImGuiIO& io = imgui_.io();
    const std::pair<ImGuiKey_, int> keys[] = {{ImGuiKey_Tab, GLFW_KEY_TAB},
                                              {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
                                              {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
                                              {ImGuiKey_UpArrow, GLFW_KEY_UP},
                                              {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
                                              {ImGuiKey_Home, GLFW_KEY_HOME},
                                              {ImGuiKey_End, GLFW_KEY_END},
                                              {ImGuiKey_Delete, GLFW_KEY_DELETE},
                                              {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
                                              {ImGuiKey_Enter, GLFW_KEY_ENTER},
                                              {ImGuiKey_A, GLFW_KEY_A},
                                              {ImGuiKey_C, GLFW_KEY_C},
                                              {ImGuiKey_V, GLFW_KEY_V},
                                              {ImGuiKey_X, GLFW_KEY_X},
                                              {ImGuiKey_Y, GLFW_KEY_Y},
                                              {ImGuiKey_Z, GLFW_KEY_Z}};
    for (auto [imgui_key, glfw_key] : keys) io.KeyMap[imgui_key] = glfw_key;
    // Focused (ImGui activates the field in the frame after the request, all selected), then
    // the cursor to the end.
    frame(true);
    frame(false);
    frame(false);
    send(keyboard_, {GLFW_KEY_END});
    settle();
  }

  // Frames until the queue is empty, and one more for the last release.
  void settle() {
    for (int f = 0; f < 100 && keyboard_.pending(); ++f) frame(false);
    frame(false);
  }
  KeyboardQueue& keyboard() { return keyboard_; }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  void frame(bool focus) {
    keyboard_.next_frame();
    hand_to_imgui(keyboard_, imgui_.io());
    imgui_.begin_frame();
    if (focus) ImGui::SetKeyboardFocusHere();
    (void)text_field("##name", text_, {200, 26}, {.max_chars = 16});
    (void)imgui_.end_frame();
  }

  test::HeadlessImGui imgui_;
  KeyboardQueue keyboard_;
  std::string text_;
};

TEST(KeyboardQueue, EditsBetweenTwoFramesEndAsTypedSlowly) {
  constexpr Tap bs{GLFW_KEY_BACKSPACE}, del{GLFW_KEY_DELETE}, left{GLFW_KEY_LEFT},
      right{GLFW_KEY_RIGHT}, home{GLFW_KEY_HOME};
  const Tap ctrl_a{GLFW_KEY_A, 0, GLFW_KEY_LEFT_CONTROL};
  const Tap shift_z{GLFW_KEY_Z, 'Z', GLFW_KEY_LEFT_SHIFT};
  // Shortcuts rolled: the modifier let go before the key.
  const Tap rolled_ctrl_a{GLFW_KEY_A, 0, GLFW_KEY_LEFT_CONTROL, true};
  const Tap rolled_ctrl_bs{GLFW_KEY_BACKSPACE, 0, GLFW_KEY_LEFT_CONTROL, true};
  const Tap rolled_shift_home{GLFW_KEY_HOME, 0, GLFW_KEY_LEFT_SHIFT, true};
  const Tap rolled_shift_left{GLFW_KEY_LEFT, 0, GLFW_KEY_LEFT_SHIFT, true};
  const Tap rolled_shift_z{GLFW_KEY_Z, 'Z', GLFW_KEY_LEFT_SHIFT, true};
  struct Case {
    std::vector<Tap> taps;
    std::string ends;
  };
  const std::vector<Case> cases = {
      {{letter('x'), bs, letter('y')}, "Kelvarany"},
      {{letter('a'), letter('b'), letter('c')}, "Kelvaranabc"},
      {{bs, bs, letter('o')}, "Kelvaro"},
      {{left, left, letter('x')}, "Kelvarxan"},
      {{letter('x'), left, letter('y')}, "Kelvaranyx"},
      {{left, left, del}, "Kelvarn"},
      {{left, left, del, letter('i')}, "Kelvarin"},
      {{left, left, right, bs}, "Kelvarn"},
      {{home, letter('z'), del}, "zelvaran"},
      {{ctrl_a, letter('z')}, "z"},
      {{ctrl_a, bs, letter('q'), shift_z}, "qZ"},
      {{letter('x'), ctrl_a, del}, ""},
      {{shift_z, bs, shift_z, letter('u')}, "KelvaranZu"},
      {{rolled_ctrl_a, letter('z')}, "z"},
      {{rolled_ctrl_a, rolled_shift_z, letter('e'), letter('d')}, "Zed"},
      {{rolled_ctrl_bs, letter('q')}, "q"},
      {{rolled_shift_home, letter('z')}, "z"},
      {{rolled_shift_left, rolled_shift_left, bs}, "Kelvar"},
  };
  for (const Case& c : cases) {
    NameField field("Kelvaran");
    ASSERT_EQ(field.text(), "Kelvaran");
    for (const Tap& tap : c.taps) send(field.keyboard(), tap);  // all before one frame
    field.settle();
    std::string keys;
    for (const Tap& tap : c.taps)
      keys += std::to_string(tap.key) + (tap.rolled ? "(rolled) " : " ");
    EXPECT_EQ(field.text(), c.ends) << "keys " << keys;
  }
}

TEST(KeyboardQueue, ACharacterComesInTheFrameOfItsKeyPress) {
  KeyboardQueue keyboard;
  send(keyboard, letter('x'));
  send(keyboard, {GLFW_KEY_BACKSPACE});
  send(keyboard, letter('y'));
  keyboard.record_character(0xF1);  // a character without a key (an input method's)
  // Frames: x down with "x"; x up, BackSpace down; BackSpace up, y down with "y"; y up, "ñ".
  const std::vector<std::pair<int, std::vector<unsigned int>>> frames = {
      {GLFW_KEY_X, {'x'}}, {GLFW_KEY_BACKSPACE, {}}, {GLFW_KEY_Y, {'y'}}, {0, {0xF1}}};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    keyboard.next_frame();
    for (int key : {GLFW_KEY_X, GLFW_KEY_BACKSPACE, GLFW_KEY_Y})
      EXPECT_EQ(keyboard.down(key), key == frames[f].first) << "frame " << f << ", key " << key;
    EXPECT_EQ(keyboard.typed(), frames[f].second) << "frame " << f;
  }
  EXPECT_FALSE(keyboard.pending());

  // A modifier's change waits behind a character, and a character behind a key that acts.
  keyboard.record_character('a');
  keyboard.record_key(GLFW_KEY_LEFT_CONTROL, true);
  keyboard.record_character('b');
  keyboard.next_frame();
  EXPECT_EQ(keyboard.typed(), std::vector<unsigned int>{'a'});
  EXPECT_FALSE(keyboard.down(GLFW_KEY_LEFT_CONTROL));
  keyboard.next_frame();
  EXPECT_TRUE(keyboard.typed().empty());
  EXPECT_TRUE(keyboard.down(GLFW_KEY_LEFT_CONTROL));
  keyboard.next_frame();
  EXPECT_EQ(keyboard.typed(), std::vector<unsigned int>{'b'});
  EXPECT_FALSE(keyboard.pending());
}

}  // namespace
}  // namespace vantori
