#include "support/x_windows.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.hpp"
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
  std::vector<std::string> argv{k_xdotool};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out = run_child(argv, {}, k_window_limit).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string find_window(const std::string& name, std::chrono::milliseconds limit) {
  std::string id;
  const bool found = eventually(
      [&] {
        const std::string list = xdotool({"search", "--onlyvisible", "--name", name});
        id = list.substr(0, list.find('\n'));
        return !id.empty();
      },
      limit, k_poll);
  if (!found)
    ADD_FAILURE() << "no visible window titled \"" << name << "\" within " << limit.count()
                  << " ms";
  return found ? id : std::string();
}

bool focus_window(const std::string& window, std::chrono::milliseconds limit) {
  // Asked again on every round: the window manager may move the focus while it maps the
  // window.
  const bool focused = eventually(
      [&] {
        xdotool({"windowfocus", window});
        return xdotool({"getwindowfocus"}) == window;
      },
      limit, k_poll);
  if (!focused)
    ADD_FAILURE() << "window " << window << " did not get the input focus within " << limit.count()
                  << " ms";
  return focused;
}

bool close_through_window_manager(const std::string& window, std::chrono::milliseconds limit) {
  if (!focus_window(window, limit)) return false;
  xdotool({"key", "alt+F4"});
  return true;
}

}  // namespace vantori::test
