// Whether the frame just drawn showed a window whose size ImGui only learns from that frame's
// contents: a tooltip or other self-sizing window that appeared, or whose contents grew or
// shrank. ImGui sizes such a window from what it measured on the frame before, so this frame
// shows it at a stale size (a new hover text cut off at the old box's edge) until one more
// frame is drawn. GUI thread only, after the frame's windows have ended.
#pragma once

namespace vantori {

[[nodiscard]] bool window_sizes_settling();

}  // namespace vantori
