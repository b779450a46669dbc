// Finding and driving windows on the current X display through xdotool, as a player's
// pointer and keyboard would. Every call has a deadline; a wait that runs out fails the
// current test saying what it waited for. Any thread; needs DISPLAY.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/test_deadline.hpp"

namespace vantori::test {

// Generous: these only bound a wait that has already failed, on a loaded two-core machine.
inline constexpr std::chrono::seconds k_window_limit{60};

[[nodiscard]] bool have_xdotool();

// Runs xdotool with `args`, for at most k_window_limit or until `deadline`, when given; what it
// printed on standard output, without the last newline.
std::string xdotool(const std::vector<std::string>& args);
std::string xdotool(const std::vector<std::string>& args, const Deadline& deadline);

// The id of the first visible window titled `name`, once there is one; empty after `limit`.
[[nodiscard]] std::string find_window(const std::string& name,
                                      std::chrono::milliseconds limit = k_window_limit);

// Gives `window` the input focus and waits until the X server names it as focused. Needs no
// help from the window manager (activation does, and may be refused or late).
bool focus_window(const std::string& window, std::chrono::milliseconds limit = k_window_limit);

// Closes `window` as a player does: focused, then Alt+F4, which the window manager (openbox)
// turns into the window's close request.
bool close_through_window_manager(const std::string& window,
                                  std::chrono::milliseconds limit = k_window_limit);

}  // namespace vantori::test
