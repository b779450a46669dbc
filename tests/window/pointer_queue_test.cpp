// Pointer moves, presses and releases faster than the frames: a click is seen where it happened
// even when the pointer has moved on before the next frame, every click in one gap counts, a
// press dragged off its button before the release still does nothing, and a click where the
// pointer came back into the window without a move is seen where it is; wheel turns keep their
// place among them.
#include "platform/window/pointer_queue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/headless_imgui.hpp"

namespace vantori {
namespace {

// What the window system sends, in order.
struct Move {
  float x, y;
};
struct Press {};
struct Release {};
struct Leave {};
struct Enter {};
struct Wheel {
  float dy;
};
// A frame runs here, before the events after it come.
struct Frame {};
// From here on the window system has the pointer at (x, y), without an event saying so (a
// pointer back at the spot where it left the window, or out of a focused window).
struct Seen {
  float x, y;
};
using Event = std::variant<Move, Press, Release, Leave, Enter, Wheel, Frame, Seen>;

void record(PointerQueue& pointer, const Event& e) {
  if (const auto* m = std::get_if<Move>(&e)) pointer.record_move(m->x, m->y);
  if (std::holds_alternative<Press>(e)) pointer.record_button(0, true);
  if (std::holds_alternative<Release>(e)) pointer.record_button(0, false);
  if (std::holds_alternative<Leave>(e)) pointer.record_leave();
  if (std::holds_alternative<Enter>(e)) pointer.record_enter();
  if (const auto* w = std::get_if<Wheel>(&e)) pointer.record_wheel(0, w->dy);
}

// The frames' view of the pointer, one entry a frame (those of the events, then `frames` more):
// D down or . up, the x where the frame sees the pointer ("-" for none), and "w" with the wheel
// notches the frame took, if any. Unless told, the
// window system has the pointer at x 900 all along, as when the program moved it itself, which
// sends no event.
std::string frames_of(const std::vector<Event>& events, int frames) {
  PointerQueue pointer;
  ImVec2 now(900, 0);
  std::string seen;
  const auto frame = [&] {
    pointer.next_frame(now);
    if (!seen.empty()) seen += ' ';
    seen += pointer.down(0) ? 'D' : '.';
    seen += pointer.position() ? std::to_string(static_cast<int>(pointer.position()->x)) : "-";
    if (pointer.wheel().y != 0) seen += "w" + std::to_string(static_cast<int>(pointer.wheel().y));
  };
  for (const Event& e : events) {
    if (std::holds_alternative<Frame>(e)) frame();
    if (const auto* at = std::get_if<Seen>(&e)) now = ImVec2(at->x, at->y);
    record(pointer, e);
  }
  for (int f = 0; f < frames; ++f) frame();
  EXPECT_FALSE(pointer.pending());
  return seen;
}

TEST(PointerQueue, EachButtonChangeHasAFrameAtItsPlace) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::string frames;
  };
  const std::vector<Case> cases = {
      {"nothing came: where the window system has it", {}, ".900 .900"},
      {"moves are taken together", {Move{1, 0}, Move{2, 0}, Move{3, 0}}, ".3 .900"},
      {"a click, then a move away",
       {Move{150, 0}, Press{}, Release{}, Move{480, 0}},
       "D150 .150 .480 .900"},
      {"two clicks in one gap",
       {Move{5, 0}, Press{}, Release{}, Press{}, Release{}},
       "D5 .5 D5 .5"},
      {"a drag", {Move{1, 0}, Press{}, Move{2, 0}, Move{3, 0}, Release{}}, "D1 D3 .3 .900"},
      {"pressed, moved and let go out of the window",
       {Move{1, 0}, Press{}, Move{2, 0}, Leave{}, Release{}},
       "D1 D- .- .900"},
      {"released, then gone from the window",
       {Move{7, 0}, Press{}, Release{}, Leave{}},
       "D7 .7 .- .900"},
      {"a second press of a held button changes nothing",
       {Move{4, 0}, Press{}, Press{}, Move{9, 0}},
       "D4 D9 D900 D900"},
      {"no move yet: the place is not known", {Press{}, Release{}}, "D- .- .900"},
      {"back at the spot where it left the window, then a click",
       {Move{150, 0}, Leave{}, Seen{990, 0}, Frame{}, Frame{}, Seen{150, 0}, Enter{}, Press{},
        Release{}},
       ".- .990 D150 .150 .150"},
      {"back at the spot where it left the window, then a drag",
       {Move{150, 0}, Leave{}, Seen{990, 0}, Frame{}, Frame{}, Seen{170, 0}, Enter{}, Press{},
        Move{170, 0}, Release{}},
       ".- .990 D150 D170 .170"},
      {"resting, then a click and a move away: the reading is already past the click",
       {Seen{150, 0}, Move{150, 0}, Frame{}, Frame{}, Seen{480, 0}, Press{}, Release{},
        Move{480, 0}},
       ".150 .150 D150 .150 .480 .480"},
      {"wheel turns after a click scroll where the pointer went",
       {Move{150, 0}, Press{}, Release{}, Move{480, 0}, Wheel{-1}, Wheel{-1}},
       "D150 .150 .480w-2 .900"},
      {"a wheel turn, then a click", {Move{5, 0}, Wheel{1}, Press{}, Release{}}, "D5w1 .5 .900"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frames_of(c.events, 4).substr(0, c.frames.size()), c.frames) << c.what;
}

TEST(PointerQueue, ButtonsBeyondImGuisAreIgnored) {
  PointerQueue pointer;
  pointer.record_button(-1, true);
  pointer.record_button(PointerQueue::k_buttons, true);
  EXPECT_FALSE(pointer.pending());
  pointer.record_button(1, true);
  pointer.next_frame(std::nullopt);
  EXPECT_TRUE(pointer.down(1));
  EXPECT_FALSE(pointer.down(0) || pointer.down(PointerQueue::k_buttons));
}

// An ImGui button from (100, 100) to (200, 140), fed the way the window feeds it: the backend's
// reading of the pointer as it is when the frame starts (where the last event left it, a press
// since the last frame counting as down), then the queue's frame over it.
class OneButton {
 public:
  // Clicks the button takes from `events`, all arriving before one frame, over the frames that
  // follow.
  int clicks(const std::vector<Event>& events) {
    // The window is there, the pointer over the bare background, before the events come.
    for (int f = 0; f < 2; ++f) (void)frame();
    for (const Event& e : events) {
      record(pointer_, e);
      if (const auto* m = std::get_if<Move>(&e)) live_ = ImVec2(m->x, m->y);
      // The backend's "no pointer" in a window not focused.
      if (std::holds_alternative<Leave>(e)) live_ = ImVec2(-FLT_MAX, -FLT_MAX);
      if (std::holds_alternative<Press>(e)) live_down_ = just_pressed_ = true;
      if (std::holds_alternative<Release>(e)) live_down_ = false;
      if (const auto* at = std::get_if<Seen>(&e)) live_ = ImVec2(at->x, at->y);
      if (std::holds_alternative<Frame>(e)) clicked_ += frame();
    }
    for (int f = 0; f < 20 && (f < 2 || pointer_.pending()); ++f) clicked_ += frame();
    clicked_ += frame();
    return clicked_;
  }

 private:
  bool frame() {
    ImGuiIO& io = imgui_.io();
    io.MousePos = live_;
    io.MouseDown[0] = std::exchange(just_pressed_, false) || live_down_;
    hand_to_imgui(pointer_, io);
    imgui_.begin_frame();
    ImGui::SetCursorPos({100, 100});
    const bool clicked = ImGui::Button("##b", {100, 40});
    (void)imgui_.end_frame();
    return clicked;
  }

  test::HeadlessImGui imgui_;
  PointerQueue pointer_;
  ImVec2 live_{480, 590};
  bool live_down_ = false;
  bool just_pressed_ = false;  // the backend shows a press for a frame even when released by then
  int clicked_ = 0;
};

TEST(PointerQueue, ClicksFasterThanTheFramesPressTheButton) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    int clicks;
  };
  const std::vector<Case> cases = {
      {"a click on it", {Move{150, 120}, Press{}, Release{}}, 1},
      {"a click on it, then the pointer away",
       {Move{150, 120}, Press{}, Release{}, Move{480, 590}},
       1},
      {"a click on it, then the pointer out of the window",
       {Move{150, 120}, Press{}, Release{}, Leave{}},
       1},
      {"two clicks on it", {Move{150, 120}, Press{}, Release{}, Press{}, Release{}}, 2},
      {"pressed on it, released off it", {Move{150, 120}, Press{}, Move{480, 590}, Release{}}, 0},
      {"pressed off it, released on it", {Move{480, 590}, Press{}, Move{150, 120}, Release{}}, 0},
      // Out of the focused window the backend reads the pointer outside; back on the button at
      // the spot where it left, GLFW sends no move.
      {"a click on it, back at the spot where the pointer left the window",
       {Move{150, 120}, Leave{}, Seen{150, -30}, Frame{}, Frame{}, Seen{150, 120}, Enter{}, Press{},
        Release{}},
       1},
  };
  for (const Case& c : cases) {
    OneButton button;
    EXPECT_EQ(button.clicks(c.events), c.clicks) << c.what;
  }
}

}  // namespace
}  // namespace vantori
