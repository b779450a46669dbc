// Keyboard input kept until a frame has taken it: key presses, releases and typed characters in
// one queue, in the order they came. ImGui's GLFW backend keeps only whether a key is down, so a
// press and its release that both arrive between two frames would never be seen; and it hands
// characters over at once, so a letter typed after a BackSpace that still waits would be
// inserted before the BackSpace acts. Here each frame takes the waiting events in order, at most
// one change per key and one key going down, and every character with the key press that typed
// it; the rest wait for the frames after. GUI thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <vector>

namespace vantori {

class KeyboardQueue {
 public:
  // Key numbers as GLFW gives them (0 up to GLFW_KEY_LAST), also ImGui's KeysDown indices.
  static constexpr int k_keys = 512;

  // A press or release from the window system; keys outside 0..k_keys-1 are ignored.
  void record_key(int key, bool pressed);
  // A typed character (a Unicode code point, as GLFW's character callback gives it).
  void record_character(unsigned int codepoint);

  // Takes the events of the next frame, in order, up to the first one that has to wait: a
  // key whose key already changed in this frame; a second key going down; a character after a
  // key press that does not type (ImGui's text field applies a frame's characters before its
  // keys, so BackSpace then "y" would become "y" then BackSpace); a change of Ctrl, Shift, Alt
  // or Super after a character or after another key's press (their state holds for the whole
  // frame, and a key acts with the modifiers that were down when it was pressed, even when
  // Ctrl is let go before A). A tap thus shows as down for one frame and up on the next, and a
  // letter comes in the frame of its key press.
  void next_frame();
  [[nodiscard]] bool down(int key) const;
  // The characters this frame took, in the order they were typed.
  [[nodiscard]] const std::vector<unsigned int>& typed() const { return typed_; }
  // Events wait for later frames.
  [[nodiscard]] bool pending() const { return !waiting_.empty(); }

 private:
  struct Event {
    int key = k_character;  // k_character for a typed character
    bool pressed = false;
    unsigned int codepoint = 0;
  };
  static constexpr int k_character = -1;
  std::vector<Event> waiting_;  // in arrival order
  std::array<bool, k_keys> down_{};
  std::vector<unsigned int> typed_;
};

// Hands ImGui the frame that `keyboard` took, once per frame before ImGui::NewFrame: the key
// states into its key array and its Ctrl, Shift, Alt and Super flags (either key of a pair),
// and the typed characters into its character queue.
void hand_to_imgui(const KeyboardQueue& keyboard, ImGuiIO& io);

}  // namespace vantori
