#include "platform/window/keyboard_queue.hpp"

#include <GLFW/glfw3.h>

#include <bitset>

namespace vantori {

namespace {

// Keys that type a character rather than act: ImGui's text field does nothing with their
// presses (Ctrl with a letter types nothing).
bool types(int key) {
  return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_WORLD_2) ||
         (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_ADD) || key == GLFW_KEY_KP_EQUAL;
}

bool is_modifier(int key) {
  return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER;
}

}  // namespace

void KeyboardQueue::record_key(int key, bool pressed) {
  if (key < 0 || key >= k_keys) return;
  waiting_.push_back({key, pressed});
}

void KeyboardQueue::record_character(unsigned int codepoint) {
  waiting_.push_back({k_character, false, codepoint});
}

void KeyboardQueue::next_frame() {
  typed_.clear();
  std::bitset<k_keys> changed;
  bool pressed_one = false;
  bool acting_press = false;   // the key that went down does not type
  bool pressed_other = false;  // a key other than a modifier went down
  std::size_t taken = 0;
  for (; taken < waiting_.size(); ++taken) {
    const Event& event = waiting_[taken];
    if (event.key == k_character) {
      if (acting_press) break;
      typed_.push_back(event.codepoint);
      continue;
    }
    const auto key = static_cast<std::size_t>(event.key);
    if (down_[key] == event.pressed) continue;  // changes nothing (a held key's second press)
    // This and everything behind it wait, so the frames see the keys and characters in the
    // order they came (Ctrl before A, BackSpace before Enter, BackSpace before "y"), and a key
    // acts with the modifiers that were down at its press (Ctrl let go before A's release).
    if (changed[key] || (event.pressed && pressed_one) ||
        (is_modifier(event.key) && (!typed_.empty() || pressed_other)))
      break;
    down_[key] = event.pressed;
    changed[key] = true;
    if (event.pressed) {
      pressed_one = true;
      acting_press = !types(event.key);
      pressed_other = !is_modifier(event.key);
    }
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
}

bool KeyboardQueue::down(int key) const {
  return key >= 0 && key < k_keys && down_[static_cast<std::size_t>(key)];
}

void hand_to_imgui(const KeyboardQueue& keyboard, ImGuiIO& io) {
  static_assert(KeyboardQueue::k_keys == IM_ARRAYSIZE(io.KeysDown) &&
                GLFW_KEY_LAST < KeyboardQueue::k_keys);
  for (int key = 0; key < KeyboardQueue::k_keys; ++key) io.KeysDown[key] = keyboard.down(key);
  io.KeyCtrl = keyboard.down(GLFW_KEY_LEFT_CONTROL) || keyboard.down(GLFW_KEY_RIGHT_CONTROL);
  io.KeyShift = keyboard.down(GLFW_KEY_LEFT_SHIFT) || keyboard.down(GLFW_KEY_RIGHT_SHIFT);
  io.KeyAlt = keyboard.down(GLFW_KEY_LEFT_ALT) || keyboard.down(GLFW_KEY_RIGHT_ALT);
  io.KeySuper = keyboard.down(GLFW_KEY_LEFT_SUPER) || keyboard.down(GLFW_KEY_RIGHT_SUPER);
  for (unsigned int c : keyboard.typed()) io.AddInputCharacter(c);
}

}  // namespace vantori
