// The list of recorded stand-in processes ends what the stand-ins started, and only that: an id
// comes round again within minutes on a busy machine, and the process that takes it is not
// ours to end.
#include "support/runaway_children.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/fixtures.hpp"

namespace vantori::test {
namespace {

using namespace std::chrono_literals;

bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && line.substr(close + 2, 1) != "Z";
}

TEST(RecordedProcesses, EndsWhatWasRecordedAndRunsStill) {
  TempDir dir;
  RecordedProcesses processes(dir.path() / "pids");
  RunningChild stand_in({"/bin/sh", "-c", "exec " + processes.recorded("/bin/sleep 1000")}, {});
  ASSERT_TRUE(stand_in.started());
  ASSERT_TRUE(eventually([&] { return processes.running().size() == 1; }, 10s))
      << "the stand-in never recorded itself";
  EXPECT_EQ(processes.running().front(), pid_t(stand_in.pid()));
  processes.end_all();
  EXPECT_TRUE(stand_in.ended_within(10s)) << "the recorded process still runs";
}

TEST(RecordedProcesses, LeavesAProcessThatTookARecordedIdAlone) {
  TempDir dir;
  RecordedProcesses processes(dir.path() / "pids");
  // Another program's process, holding an id that the list names with another start time: the
  // recorded process ended and its id was given again.
  RunningChild other({"/bin/sleep", "1000"}, {});
  ASSERT_TRUE(other.started());
  std::ofstream(dir.path() / "pids") << other.pid() << " 1\n";
  EXPECT_TRUE(processes.running().empty());
  processes.end_all();
  EXPECT_TRUE(runs(other.pid())) << "a process the list did not start was ended";
}

}  // namespace
}  // namespace vantori::test
