// When an X call is cut off, the failure says why the display did not answer: a server that
// stopped, or one held by a client's grab.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/caught_failures.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/window_harness.hpp"
#include "support/x_windows.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;

// The failures of one xdotool call cut off after a short wait.
std::string failures_of_a_cut_off_call() {
  std::vector<std::string> failures;
  {
    test::CaughtFailures caught(failures);
    (void)test::xdotool({"getmouselocation"}, test::wait_deadline(1500ms));
  }
  std::string text;
  for (const auto& f : failures) text += f + "\n";
  return text;
}

int server_pid() {
  const char* pid = std::getenv("VANTORI_XVFB_PID");
  return pid != nullptr ? std::atoi(pid) : 0;
}

TEST(DisplayReport, NamesAStoppedServer) {
  VANTORI_REQUIRE_DISPLAY();
  if (!test::have_xdotool() || server_pid() <= 0) GTEST_SKIP() << "needs xdotool and the wrapper";
  ASSERT_EQ(kill(server_pid(), SIGSTOP), 0);
  const std::string text = failures_of_a_cut_off_call();
  kill(server_pid(), SIGCONT);
  EXPECT_NE(text.find("getmouselocation was cut off"), std::string::npos) << text;
  EXPECT_NE(text.find("a new client connected but got no answer within 3 s"), std::string::npos)
      << text;
  EXPECT_NE(text.find("the X server " + std::to_string(server_pid()) + " (Xvfb): state T"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("@/tmp/.X11-unix/X"), std::string::npos) << text;
  EXPECT_NE(text.find("the server is stopped: its grab not read"), std::string::npos) << text;
  // The cut-off call's failure and the display's each say once how busy the machine was.
  std::size_t said = 0;
  for (auto at = text.find("the machine: load"); at != std::string::npos;
       at = text.find("the machine: load", at + 1))
    ++said;
  EXPECT_EQ(said, 2u) << text;
}

TEST(DisplayReport, NamesAServerHeldByAGrab) {
  VANTORI_REQUIRE_DISPLAY();
  if (!test::have_xdotool() || server_pid() <= 0) GTEST_SKIP() << "needs xdotool and the wrapper";
  test::RunningChild grabber({VANTORI_X_CLIENT_PATH, "grab", "30"}, {});
  ASSERT_TRUE(test::eventually([&] { return grabber.output() == "grabbed\n"; }, 20s))
      << grabber.output();
  const std::string text = failures_of_a_cut_off_call();
  EXPECT_NE(text.find("getmouselocation was cut off"), std::string::npos) << text;
  EXPECT_NE(text.find("got no answer"), std::string::npos) << text;
  // Serving, not stopped: it waits for its clients.
  EXPECT_NE(text.find("the X server " + std::to_string(server_pid()) + " (Xvfb): state S"),
            std::string::npos)
      << text;
  // The client holding the grab is among those listed, and the server's own record names it:
  // the row of its connection ends in the process that holds it.
  EXPECT_NE(text.find("(x_client)"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("a server grab is held by client [0-9]+, whose connection is the server's "
                       "descriptor [0-9]+ \\(socket:\\[[0-9]+\\]\\)\n(    .*\n)*"
                       "    u_str +ESTAB .*\"x_client\",pid=" +
                       std::to_string(grabber.pid()))))
      << text;
}

}  // namespace
}  // namespace vantori
