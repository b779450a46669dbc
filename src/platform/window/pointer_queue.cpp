#include "platform/window/pointer_queue.hpp"

#include <algorithm>

namespace vantori {

void PointerQueue::record_move(double x, double y) {
  waiting_.push_back({Event::Kind::Move, ImVec2(static_cast<float>(x), static_cast<float>(y))});
}

void PointerQueue::record_button(int button, bool pressed) {
  if (button < 0 || button >= k_buttons) return;
  waiting_.push_back({Event::Kind::Button, {}, button, pressed});
}

void PointerQueue::record_leave() {
  waiting_.push_back({Event::Kind::Leave});
}

void PointerQueue::record_enter() {
  waiting_.push_back({Event::Kind::Enter});
}

void PointerQueue::record_wheel(double dx, double dy) {
  waiting_.push_back({Event::Kind::Wheel, ImVec2(static_cast<float>(dx), static_cast<float>(dy))});
}

void PointerQueue::next_frame(std::optional<ImVec2> now) {
  wheel_ = {};
  if (waiting_.empty()) {
    position_ = now;
    return;
  }
  const bool held = std::find(down_.begin(), down_.end(), true) != down_.end();
  bool moved = false;
  std::size_t taken = 0;
  for (; taken < waiting_.size(); ++taken) {
    const Event& event = waiting_[taken];
    if (event.kind == Event::Kind::Move) {
      position_ = last_move_ = event.at;
      moved = true;
    } else if (event.kind == Event::Kind::Enter) {
      // Back at the spot where it left, with no move sent: not where the frames in between read
      // it outside the window. (The window system's reading when the frame starts could already
      // be past moves still on their way.)
      position_ = last_move_;
      moved = true;
    } else if (event.kind == Event::Kind::Leave) {
      position_.reset();
      moved = true;
    } else if (event.kind == Event::Kind::Wheel) {
      wheel_.x += event.at.x;
      wheel_.y += event.at.y;
    } else {
      auto& state = down_[static_cast<std::size_t>(event.button)];
      if (state == event.pressed) continue;
      // A drag's moves get a frame of their own before the change that ends it, so what follows
      // the pointer sees where it went while held.
      if (held && moved) break;
      state = event.pressed;
      ++taken;
      break;  // what came after the change waits, so the frame sees it where it happened
    }
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
}

bool PointerQueue::down(int button) const {
  return button >= 0 && button < k_buttons && down_[static_cast<std::size_t>(button)];
}

void hand_to_imgui(PointerQueue& pointer, ImGuiIO& io) {
  static_assert(PointerQueue::k_buttons <= IM_ARRAYSIZE(io.MouseDown));
  pointer.next_frame(ImGui::IsMousePosValid(&io.MousePos) ? std::optional(io.MousePos)
                                                          : std::nullopt);
  for (int button = 0; button < PointerQueue::k_buttons; ++button)
    io.MouseDown[button] = pointer.down(button);
  if (const auto at = pointer.position()) io.MousePos = *at;
  io.MouseWheelH += pointer.wheel().x;
  io.MouseWheel += pointer.wheel().y;
}

}  // namespace vantori
