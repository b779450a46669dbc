// Pointer input kept until a frame has taken it: moves, button presses and releases, wheel turns
// and the pointer leaving the window, in the order they came. ImGui's GLFW backend reads the
// pointer's position and the buttons when a frame starts, so a click whose release and a move away
// both arrive between two frames is released where the pointer went, off the button, and does
// nothing; and two clicks in one gap count as one. Here each frame takes the waiting events in
// order up to and including one button change, so the change is seen at the place it happened
// and the moves after it wait for the next frame; so do wheel turns, which scroll what is under
// the pointer where they came. GUI thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <optional>
#include <vector>

namespace vantori {

class PointerQueue {
 public:
  // Buttons as GLFW numbers them; ImGui follows the first five.
  static constexpr int k_buttons = 5;

  // The pointer at (x, y) in window points, as GLFW's cursor callback gives it.
  void record_move(double x, double y);
  // A press or release; buttons outside 0..k_buttons-1 are ignored.
  void record_button(int button, bool pressed);
  // The pointer left the window: its place is unknown until the next move.
  void record_leave();
  // The pointer came back into the window. GLFW follows this with a move unless the pointer is
  // at the place the last move gave, which it then takes again.
  void record_enter();
  // A wheel turn, as GLFW's scroll callback gives it (notches; y > 0 turned away from the player).
  void record_wheel(double dx, double dy);

  // Takes the events of the next frame, in order, up to the first button change, which it takes
  // too unless a button is held and the pointer moved first (then the moves come alone, so a
  // drag is seen going where it went before it ends); a change that sets nothing new (a second
  // press of a held button) is passed over; wheel turns come along with moves. `now` is where the
  // window system has the pointer as the frame starts (none: outside an unfocused window); a frame
  // without events takes it, so the pointer moved by the program itself, which sends no event, is
  // followed too.
  void next_frame(std::optional<ImVec2> now);
  [[nodiscard]] bool down(int button) const;
  // Where the frame sees the pointer; none when it left the window, or before anything said.
  [[nodiscard]] std::optional<ImVec2> position() const { return position_; }
  // The wheel turns the frame took, summed.
  [[nodiscard]] ImVec2 wheel() const { return wheel_; }
  // Events wait for later frames.
  [[nodiscard]] bool pending() const { return !waiting_.empty(); }

 private:
  struct Event {
    enum class Kind { Move, Button, Leave, Enter, Wheel } kind = Kind::Move;
    ImVec2 at{};  // a move's place, a wheel turn's offsets
    int button = 0;
    bool pressed = false;
  };
  std::vector<Event> waiting_;  // in arrival order
  std::array<bool, k_buttons> down_{};
  std::optional<ImVec2> position_;
  std::optional<ImVec2> last_move_;  // the place of the last move taken
  ImVec2 wheel_{};
};

// Once per frame after the GLFW backend's NewFrame, which has read the pointer as it is now, and
// before ImGui::NewFrame: takes `pointer`'s next frame and hands ImGui its buttons, its position
// (where it has none, the backend's reading stands: in a focused window it follows the pointer
// outside too) and its wheel turns.
void hand_to_imgui(PointerQueue& pointer, ImGuiIO& io);

}  // namespace vantori
