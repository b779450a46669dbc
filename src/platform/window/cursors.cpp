#include "platform/window/cursors.hpp"

#include <GLFW/glfw3.h>

#include <cstdint>
#include <vector>

namespace vantori {

namespace {

// GLFW 3.3 has no grab shape (GLFW_RESIZE_ALL_CURSOR and friends came in 3.4), so the closed
// hand is drawn here: "#" outline, "o" fill, hot spot in the palm.
constexpr const char* k_grab[16] = {
    "................", "................", "................", "................",
    "....##.##.##....", "...#oo#oo#oo##..", "...#oooooooo#o#.", "....#ooooooooo#.",
    "...##ooooooooo#.", "..#o#ooooooooo#.", "..#ooooooooooo#.", "...#ooooooooo#..",
    "....#oooooooo#..", ".....#oooooo#...", "......######....", "................",
};

GLFWcursor* make_grab_cursor() {
  std::vector<unsigned char> pixels(16 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const char cell = k_grab[y][x];
      if (cell == '.') continue;
      const unsigned char v = cell == '#' ? 0 : 255;
      unsigned char* p = &pixels[(y * 16 + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  GLFWimage image{16, 16, pixels.data()};
  return glfwCreateCursor(&image, 8, 9);
}

}  // namespace

Cursors::Cursors() {
  shapes_[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  shapes_[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  shapes_[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  shapes_[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  shapes_[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
  grab_ = make_grab_cursor();
}

Cursors::~Cursors() {
  for (auto* shape : shapes_) {
    if (shape != nullptr) glfwDestroyCursor(shape);
  }
  if (grab_ != nullptr) glfwDestroyCursor(grab_);
}

void Cursors::show(GLFWwindow* window, ImGuiMouseCursor cursor) {
  if (cursor < 0 || cursor >= ImGuiMouseCursor_COUNT) cursor = ImGuiMouseCursor_Arrow;
  if (cursor == shown_) return;
  shown_ = cursor;
  // A null shape is the system's arrow.
  GLFWcursor* shape = shapes_[cursor];
  // The screens ask for ResizeAll only while dragging the skin view (show_grab).
  if (cursor == ImGuiMouseCursor_ResizeAll) {
    shape = grab_ != nullptr ? grab_ : shapes_[ImGuiMouseCursor_Hand];
  }
  glfwSetCursor(window, shape);
}

}  // namespace vantori
