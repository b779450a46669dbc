// Children that do not end, and children that leave processes behind on their output: each
// wait ends in its stated time with a message naming the command, and nothing is left running.
#include "support/child_process.hpp"

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

#include "support/caught_failures.hpp"
#include "support/eventually.hpp"

namespace vantori::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Gone: no such process, or a zombie left for init to reap (it holds nothing open).
bool gone(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// The pid the child printed on its first line, or 0.
int printed_pid(const std::string& out) {
  return out.empty() || std::isdigit(static_cast<unsigned char>(out[0])) == 0 ? 0 : std::stoi(out);
}

struct Case {
  const char* what;
  std::vector<std::string> argv;
  std::chrono::milliseconds limit;
  int exit_status;
  std::chrono::milliseconds takes;  // about how long until the helper returns
  const char* failure;              // the one failure's text, or none
};

constexpr const char* k_leave_group =
    "setsid sleep 1000 & g=$!; echo $g; "
    "while [ \"$(cut -d' ' -f6 /proc/$g/stat 2>/dev/null)\" = \"$(cut -d' ' -f6 /proc/$$/stat)\" "
    "]; "
    "do sleep 0.01; done";

TEST(RunChild, EndsInItsStatedTimeNamingTheCommandAndLeavesNothingRunning) {
  const Case cases[] = {
      {"a child that never exits",
       {"/bin/sleep", "1000"},
       1s,
       -1,
       1s,
       "/bin/sleep 1000 did not end within 1 s; its process group was killed (it printed "
       "nothing)"},
      {"a child that leaves a grandchild on its output",
       {"/bin/sh", "-c", "sleep 1000 & echo $!"},
       60s,
       0,
       0s,
       nullptr},
      {"a child that waits with its grandchild",
       {"/bin/sh", "-c", "sleep 1000 & echo $!; sleep 1000"},
       1s,
       -1,
       1s,
       "/bin/sh -c 'sleep 1000 & echo $!; sleep 1000' did not end within 1 s; its process "
       "group was killed; it printed:\n"},
      {"a child whose grandchild left its group, holding the output",
       // It ends only once the grandchild has its own session (field 6 of its stat line).
       {"/bin/sh", "-c", k_leave_group},
       60s,
       0,
       k_output_close_limit,
       "/bin/sh -c 'setsid sleep 1000 & g=$!; echo $g;"},
      {"a child that fails",
       {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"},
       60s,
       3,
       0s,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult result;
    const auto start = Clock::now();
    const auto failures = failures_of([&] { result = run_child(c.argv, {}, c.limit); });
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_GE(took, c.takes);
    EXPECT_LT(took, c.takes + k_timing_slack);
    if (c.failure == nullptr) {
      EXPECT_TRUE(failures.empty()) << failures.front();
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_TRUE(failures.front().starts_with(c.failure)) << failures.front();
      if (c.argv.back() == k_leave_group) {
        EXPECT_NE(failures.front().find("ended, but its output was still open 1 s later, held by "
                                        "a process outside its group; it printed:\n"),
                  std::string::npos)
            << failures.front();
      }
    }
    if (const int grandchild = printed_pid(result.out); grandchild > 0) {
      // One that left the group is beyond the helper's reach: ended here.
      if (c.argv.back() == k_leave_group) ::kill(grandchild, SIGKILL);
      EXPECT_TRUE(eventually([&] { return gone(grandchild); }, 5s)) << grandchild;
    }
  }
}

TEST(RunChild, KeepsStandardOutputAndErrorApart) {
  const auto result = run_child({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, {});
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
}

// A program that restarts itself hands on to a process it starts and ends: asked to, the
// helper waits for that one's output to close; by default it ends it with the group.
TEST(RunChild, AwaitsWhatTheChildHandedOnToWhenAsked) {
  const std::vector<std::string> restart{"/bin/sh", "-c", "(sleep 0.3; echo restarted) & exit 0"};
  const auto awaited = run_child(restart, {}, 10s, GroupAtExit::await_output);
  EXPECT_EQ(awaited.exit_status, 0);
  EXPECT_EQ(awaited.out, "restarted\n");
  const auto ended = run_child(restart, {});
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ended.out, "");

  std::vector<std::string> failures;
  const auto started = std::chrono::steady_clock::now();
  failures = failures_of([&] {
    (void)run_child({"/bin/sh", "-c", "sleep 1000 & exit 0"}, {}, 1s, GroupAtExit::await_output);
  });
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures.front().find("what it started still held its output"), std::string::npos)
      << failures.front();
}

TEST(RunChild, AProgramThatCannotStartIsNamed) {
  ChildResult result;
  const auto failures = failures_of([&] {
    result = run_child({"/no/such/program", "--flag"}, {{"A", "1"}});
  });
  EXPECT_EQ(result.exit_status, -1);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures.front().starts_with("cannot start env A=1 /no/such/program --flag: "))
      << failures.front();
}

TEST(CommandText, ReadsAsAShellCommand) {
  const struct {
    std::vector<std::string> argv;
    ChildEnv env;
    const char* text;
  } cases[] = {
      {{"/usr/bin/xdotool", "key", "alt+F4"}, {}, "/usr/bin/xdotool key alt+F4"},
      {{"/bin/sh", "-c", "echo 'a b'"}, {}, "/bin/sh -c 'echo '\\''a b'\\'''"},
      {{"/bin/launcher"},
       {{"DISPLAY", std::nullopt}, {"VANTORI_PREVIEW", "still,options"}},
       "env -u DISPLAY VANTORI_PREVIEW=still,options /bin/launcher"},
      {{"/bin/x", ""}, {{"HOME", "/tmp/a b"}}, "env 'HOME=/tmp/a b' /bin/x ''"},
  };
  for (const auto& c : cases) EXPECT_EQ(command_text(c.argv, c.env), c.text);
}

TEST(RunningChild, ThatNeverExitsIsKilledWithItsGroupAtItsLimit) {
  std::vector<std::string> failures;
  int status = 0;
  int grandchild = 0;
  const auto start = Clock::now();
  {
    RunningChild child({"/bin/sh", "-c", "sleep 1000 & echo $!; exec sleep 1000"}, {});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(eventually([&] { return !child.output().empty(); }, 10s));
    grandchild = printed_pid(child.output());
    failures = failures_of([&] { status = child.wait(1s); });
  }
  const auto took = Clock::now() - start;
  EXPECT_EQ(status, -1);
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1s + k_timing_slack);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures.front().starts_with(
      "/bin/sh -c 'sleep 1000 & echo $!; exec sleep 1000' did not end within 1 s; its "
      "process group was killed; it printed:\n" +
      std::to_string(grandchild) + "\n\nwhat process "))
      << failures.front();
  EXPECT_TRUE(eventually([&] { return gone(grandchild); }, 5s)) << grandchild;
}

TEST(RunningChild, ThatLeavesAGrandchildOnItsOutputEndsAtOnce) {
  RunningChild child({"/bin/sh", "-c", "sleep 1000 & echo $!; exit 4"}, {});
  const auto start = Clock::now();
  EXPECT_EQ(child.wait(), 4);
  EXPECT_LT(Clock::now() - start, k_timing_slack);
  // Its output went to the helper, not to this test's.
  const int grandchild = printed_pid(child.output());
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(eventually([&] { return gone(grandchild); }, 5s)) << grandchild;
}

TEST(RunningChild, GoingAwayEndsItsWholeGroup) {
  int pids[2] = {0, 0};
  {
    RunningChild child({"/bin/sh", "-c", "sleep 1000 & echo $!; echo $$; wait"}, {});
    ASSERT_TRUE(eventually(
        [&] {
          return child.output().ends_with("\n") &&
                 child.output().find('\n') + 1 < child.output().size();
        },
        10s));
    const std::string out = child.output();
    pids[0] = std::stoi(out);
    pids[1] = std::stoi(out.substr(out.find('\n') + 1));
    EXPECT_EQ(pids[1], child.pid());
  }
  for (int pid : pids) EXPECT_TRUE(eventually([&] { return gone(pid); }, 5s)) << pid;
}

// A client stuck waiting for an answer: the failure, taken before the kill, says where it waits
// and that its request lies unread at the other end, with the process that holds that end.
TEST(RunChild, ACutOffChildIsDescribedBeforeItIsKilled) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "needs /usr/bin/python3";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "vantori-stalled-" + std::to_string(::getpid());
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), length), 0)
      << std::strerror(errno);
  ASSERT_EQ(::listen(listener, 1), 0);
  // Taken and never read, as a server that lost a request would.
  int accepted = -1;
  std::thread taker([&] { accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); });
  std::vector<std::string> failures;
  ChildResult result;
  {
    CaughtFailures caught(failures);
    result = run_child({"/usr/bin/python3", "-c",
                        "import socket\n"
                        "s = socket.socket(socket.AF_UNIX)\n"
                        "s.connect('\\0" +
                            name +
                            "')\n"
                            "s.sendall(b'hello')\n"
                            "s.recv(1)\n"},
                       {}, wait_deadline(3s));
  }
  taker.join();
  ::close(accepted);
  ::close(listener);
  ASSERT_EQ(failures.size(), 1u);
  const std::string& text = failures.front();
  EXPECT_NE(text.find("did not end within 3 s"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("was doing before it was killed:\n  process [0-9]+ \\(python3\\): state S")))
      << text;
  EXPECT_NE(text.find("in recvfrom()"), std::string::npos) << text;
  EXPECT_EQ(result.stalled.empty(), false);
  // The five bytes lie at this program's end; nothing lies at the child's.
  const std::regex unread_here("ESTAB +5 +0 +@" + name + " .*pid=" + std::to_string(::getpid()));
  const std::regex nothing_there("ESTAB +0 +[0-9]+ .*python3");
  EXPECT_TRUE(std::regex_search(text, unread_here)) << text;
  EXPECT_TRUE(std::regex_search(text, nothing_there)) << text;
}

// Where a cut-off child's time went tells a child that was asleep from one that was runnable
// all along, whether it got the CPU or waited for it: the first waited for something, the
// second for the machine. The description also says how much of the CPUs the host takes.
TEST(RunChild, ACutOffChildsTimeTellsAsleepFromRunnable) {
  struct TimeCase {
    const char* what;
    std::vector<std::string> argv;
    bool runnable;
  };
  const std::vector<TimeCase> cases{
      {"asleep", {"/bin/sleep", "1000"}, false},
      {"spinning", {"/bin/sh", "-c", "while :; do :; done"}, true},
  };
  const std::regex time_line(
      "alive ([0-9.]+) s: on a CPU ([0-9.]+) s, runnable waiting for a CPU ([0-9.]+) s, in "
      "[0-9]+ slices; page faults [0-9]+ \\([0-9]+ read from disk\\)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult result;
    const auto failures = failures_of([&] { result = run_child(c.argv, {}, 2s); });
    ASSERT_EQ(failures.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(result.stalled, m, time_line)) << result.stalled;
    const double alive = std::stod(m[1]);
    const double ran_or_waited = std::stod(m[2]) + std::stod(m[3]);
    EXPECT_GE(alive, 1.9) << result.stalled;
    EXPECT_TRUE(std::regex_search(
        result.stalled,
        std::regex(
            "time the host took from this program's CPUs in the last 300 ms: CPU [0-9]+ [0-9]+%")))
        << result.stalled;
    if (c.runnable)
      EXPECT_GT(ran_or_waited, 0.5 * alive) << result.stalled;  // less what the host took
    else
      EXPECT_LT(ran_or_waited, 0.2 * alive) << result.stalled;
  }
}

constexpr const char* k_past_deadline_env = "VANTORI_PAST_DEADLINE";

// Not a test of its own: run by the next test with a budget of one second. Past its deadline,
// a child holding a socket is cut off at once and still described, the description's own
// children bounded by their own limits.
TEST(PastTheDeadline, ACutOffChildIsStillDescribed) {
  if (std::getenv(k_past_deadline_env) == nullptr)
    GTEST_SKIP() << "runs only as the child of ACutOffChildPastTheTestsDeadlineIsDescribed";
  while (!test_deadline().passed()) std::this_thread::sleep_for(50ms);
  // Left open across exec, so the child holds it from its first instant.
  std::array<int, 2> pair{-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair.data()), 0);
  const auto failures = failures_of([] { (void)run_child({"/bin/sleep", "1000"}, {}, 60s); });
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_EQ(failures.size(), 1u);
  std::cout << failures.front() << "\n";
}

TEST(RunChild, ACutOffChildPastTheTestsDeadlineIsDescribed) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  RunningChild program({self, "--gtest_filter=PastTheDeadline.ACutOffChildIsStillDescribed"},
                       {{k_past_deadline_env, "1"}, {"VANTORI_TEST_BUDGET_S", "1"}});
  EXPECT_EQ(program.wait(60s), 0) << program.output();
  const std::string out = program.output();
  EXPECT_NE(out.find("did not end by the test's deadline"), std::string::npos) << out;
  // Both ends of the pair, found by the listing the description ran past the deadline.
  EXPECT_TRUE(std::regex_search(out, std::regex("u_str +ESTAB(.|\n)*u_str +ESTAB"))) << out;
  EXPECT_EQ(out.find("children at once"), std::string::npos) << out;
}

constexpr const char* k_ended_from_outside_env = "VANTORI_ENDED_FROM_OUTSIDE";

// Not a test of its own: run by the next test, in a child process that it ends with a signal.
// It starts a child that ignores SIGTERM, prints the child's pid and blocks.
TEST(EndedFromOutside, StartsAChildAndBlocks) {
  if (std::getenv(k_ended_from_outside_env) == nullptr)
    GTEST_SKIP()
        << "runs only as the child of ItsChildrenEndWithItWhenTheTestProgramIsEndedBySignal";
  RunningChild child({"/bin/sh", "-c", "trap '' TERM; echo $$; exec sleep 1000"}, {});
  ASSERT_TRUE(eventually([&] { return child.output().ends_with("\n"); }, 30s));
  std::cout << "child " << child.output() << std::flush;
  // Ended from outside long before this; bounded all the same.
  std::this_thread::sleep_for(60s);
  ADD_FAILURE() << "not ended from outside within 60 s";
}

// The test program's children live in groups of their own, which a signal to the program's
// group does not reach: they end with it all the same, however it is ended.
TEST(RunningChild, ItsChildrenEndWithItWhenTheTestProgramIsEndedBySignal) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    int grandchild = 0;  // the leader of a group of its own
    const auto group_gone = [&] {
      return (::kill(-grandchild, 0) != 0 && errno == ESRCH) || gone(grandchild);
    };
    RunningChild program({self, "--gtest_filter=EndedFromOutside.StartsAChildAndBlocks"},
                         {{k_ended_from_outside_env, "1"}});
    // Nothing stays running whatever happens: what the program left is ended here, before the
    // program's own group goes.
    const struct Cleanup {
      RunningChild& program;
      int& grandchild;
      ~Cleanup() {
        if (grandchild > 0) ::kill(-grandchild, SIGKILL);
        if (program.started()) ::kill(program.pid(), SIGTERM);
      }
    } cleanup{program, grandchild};
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(eventually(
        [&] {
          const std::string out = program.output();
          const auto at = out.find("child ");
          if (at == std::string::npos || !out.ends_with("\n")) return false;
          grandchild = printed_pid(out.substr(at + 6));
          return grandchild > 0;
        },
        30s))
        << program.output();
    ASSERT_FALSE(group_gone());
    const auto start = Clock::now();
    ASSERT_EQ(::kill(program.pid(), signal), 0);
    EXPECT_TRUE(program.ended_within(10s)) << program.output();
    EXPECT_EQ(program.wait(), -1) << program.output();
    if (eventually(group_gone, 10s))
      std::cout
          << strsignal(signal) << ": the child's group was gone "
          << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
          << " ms after the signal\n";
    else
      ADD_FAILURE() << "the child " << grandchild << " outlived the test program ended by "
                    << strsignal(signal) << " by 10 s";
  }
}

}  // namespace
}  // namespace vantori::test
