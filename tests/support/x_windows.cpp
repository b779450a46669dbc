#include "support/x_windows.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.hpp"
#include "support/display_report.hpp"
#include "support/eventually.hpp"

namespace vantori::test {

namespace {

constexpr const char* k_xdotool = "/usr/bin/xdotool";
constexpr std::chrono::milliseconds k_poll{50};

}  // namespace

bool have_xdotool() {
  return std::filesystem::exists(k_xdotool);
}

std::string xdotool(const std::vector<std::string>& args) {
  return xdotool(args, wait_deadline(k_window_limit));
}

std::string xdotool(const std::vector<std::string>& args, const Deadline& deadline) {
  std::vector<std::string> argv{k_xdotool};
  argv.insert(argv.end(), args.begin(), args.end());
  // The display's state is taken before a stuck call is killed: what held it may end with it.
  const ChildResult result = run_child(argv, {}, deadline, GroupAtExit::end, display_report);
  // A call cut off at its deadline: the server, its window manager or this program is stuck.
  if (result.exit_status < 0 && deadline.passed())
    fail_with_display_report(command_text(argv) + " was cut off");
  std::string out = result.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string find_window(const std::string& name, std::chrono::milliseconds limit) {
  std::string id;
  const Deadline deadline = wait_deadline(limit);
  const bool found = eventually_by(
      [&] {
        const std::string list = xdotool({"search", "--onlyvisible", "--name", name}, deadline);
        id = list.substr(0, list.find('\n'));
        return !id.empty();
      },
      deadline, k_poll);
  if (!found) ADD_FAILURE() << "no visible window titled \"" << name << "\" " << deadline.text;
  return found ? id : std::string();
}

bool focus_window(const std::string& window, std::chrono::milliseconds limit) {
  // Asked again on every round: the window manager may move the focus while it maps the
  // window.
  const Deadline deadline = wait_deadline(limit);
  const bool focused = eventually_by(
      [&] {
        xdotool({"windowfocus", window}, deadline);
        return xdotool({"getwindowfocus"}, deadline) == window;
      },
      deadline, k_poll);
  if (!focused)
    ADD_FAILURE() << "window " << window << " did not get the input focus " << deadline.text;
  return focused;
}

bool close_through_window_manager(const std::string& window, std::chrono::milliseconds limit) {
  if (!focus_window(window, limit)) return false;
  xdotool({"key", "alt+F4"});
  return true;
}

}  // namespace vantori::test
