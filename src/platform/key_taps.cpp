#include "platform/key_taps.hpp"

#include <GLFW/glfw3.h>

#include <bitset>

namespace vantori {

void KeyTaps::record(int key, bool pressed) {
  if (key < 0 || key >= k_keys) return;
  waiting_.push_back({key, pressed});
}

void KeyTaps::next_frame() {
  std::bitset<k_keys> changed;
  bool pressed_one = false;
  std::size_t taken = 0;
  for (; taken < waiting_.size(); ++taken) {
    const Event& event = waiting_[taken];
    const auto key = static_cast<std::size_t>(event.key);
    if (down_[key] == event.pressed) continue;  // changes nothing (a held key's second press)
    // Its key already changed, or another key went down: this and everything behind it wait,
    // so the frames see the keys in the order they came (Ctrl before A, BackSpace before Enter).
    if (changed[key] || (event.pressed && pressed_one)) break;
    down_[key] = event.pressed;
    changed[key] = true;
    pressed_one = pressed_one || event.pressed;
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
}

bool KeyTaps::down(int key) const {
  return key >= 0 && key < k_keys && down_[static_cast<std::size_t>(key)];
}

void show_keys(const KeyTaps& keys, ImGuiIO& io) {
  static_assert(KeyTaps::k_keys == IM_ARRAYSIZE(io.KeysDown) && GLFW_KEY_LAST < KeyTaps::k_keys);
  for (int key = 0; key < KeyTaps::k_keys; ++key) io.KeysDown[key] = keys.down(key);
  io.KeyCtrl = keys.down(GLFW_KEY_LEFT_CONTROL) || keys.down(GLFW_KEY_RIGHT_CONTROL);
  io.KeyShift = keys.down(GLFW_KEY_LEFT_SHIFT) || keys.down(GLFW_KEY_RIGHT_SHIFT);
  io.KeyAlt = keys.down(GLFW_KEY_LEFT_ALT) || keys.down(GLFW_KEY_RIGHT_ALT);
  io.KeySuper = keys.down(GLFW_KEY_LEFT_SUPER) || keys.down(GLFW_KEY_RIGHT_SUPER);
}

}  // namespace vantori
