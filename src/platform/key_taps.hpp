// Key presses kept until a frame has seen them. ImGui's GLFW backend keeps only whether a key is
// down, so a press and its release that both arrive between two frames would never be seen.
// Here the events are shown in the order they came, at most one change per key and one key
// going down per frame; the rest wait for the frames after. GUI thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <vector>

namespace vantori {

class KeyTaps {
 public:
  // Key numbers as GLFW gives them (0 up to GLFW_KEY_LAST), also ImGui's KeysDown indices.
  static constexpr int k_keys = 512;

  // A press or release from the window system; keys outside 0..k_keys-1 are ignored.
  void record(int key, bool pressed);
  // The states the next frame shows: the waiting events in order, up to the first one whose
  // key already changed in this frame or that presses a second key. A tap shows as down for
  // one frame and up on the next.
  void next_frame();
  [[nodiscard]] bool down(int key) const;
  // Events wait for later frames.
  [[nodiscard]] bool pending() const { return !waiting_.empty(); }

 private:
  struct Event {
    int key = 0;
    bool pressed = false;
  };
  std::vector<Event> waiting_;  // in arrival order
  std::array<bool, k_keys> down_{};
};

// Puts the states of `keys` into ImGui's key array and its Ctrl, Shift, Alt and Super flags
// (either key of a pair), before ImGui::NewFrame.
void show_keys(const KeyTaps& keys, ImGuiIO& io);

}  // namespace vantori
