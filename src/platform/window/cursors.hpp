// The pointer shapes the window sets for ImGui's cursor requests. GUI thread only.
#pragma once

#include <imgui.h>

#include <array>

struct GLFWwindow;
struct GLFWcursor;

namespace vantori {

class Cursors {
 public:
  Cursors();
  ~Cursors();
  Cursors(const Cursors&) = delete;
  Cursors& operator=(const Cursors&) = delete;

  // Shows the shape for `cursor` if it is not already shown.
  void show(GLFWwindow* window, ImGuiMouseCursor cursor);

 private:
  std::array<GLFWcursor*, ImGuiMouseCursor_COUNT> shapes_{};
  GLFWcursor* grab_ = nullptr;
  ImGuiMouseCursor shown_ = ImGuiMouseCursor_Arrow;
};

}  // namespace vantori
