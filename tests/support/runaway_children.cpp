#include "support/runaway_children.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/child_process.hpp"

namespace vantori::test {

namespace {

struct ProcessState {
  char state = '?';
  pid_t group = 0;
  unsigned long long start = 0;  // clock ticks after boot: with the id, names one process
};

// From /proc/<pid>/stat; none when there is no such process.
std::optional<ProcessState> process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  const auto close = text.rfind(')');  // the name may hold spaces and parentheses
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  ProcessState state;
  pid_t parent = 0;
  if (!(fields >> state.state >> parent >> state.group)) return std::nullopt;
  // Fields 6 to 21 lie between the group and the start time.
  std::string skipped;
  for (int field = 6; field <= 21; ++field) fields >> skipped;
  if (!(fields >> state.start)) return std::nullopt;
  return state;
}

// Whether the recorded process still runs: one of that id that started at another time is
// another process, which took the number after the recorded one ended.
bool alive(const std::optional<ProcessState>& state, unsigned long long start) {
  return state && state->start == start && state->state != 'Z' && state->state != 'X';
}

std::size_t status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return std::stoul(line.substr(key.size() + 1));
  }
  ADD_FAILURE() << key << " not found in /proc/self/status";
  return 0;
}

}  // namespace

std::string RecordedProcesses::record_line() const {
  // The id and the start time (the 22nd field of the stat line, the 20th after the name).
  return "echo $$ $(awk '{ sub(/.*\\) /, \"\"); print $20 }' /proc/$$/stat) >> " +
         command_text({list_.string()}) + "\n";
}

std::string RecordedProcesses::recorded(const std::string& command) const {
  return command_text({"sh", "-c", record_line() + "exec " + command});
}

std::vector<std::pair<pid_t, unsigned long long>> RecordedProcesses::records() const {
  std::vector<std::pair<pid_t, unsigned long long>> records;
  std::ifstream list(list_);
  pid_t pid = 0;
  unsigned long long start = 0;
  while (list >> pid >> start) records.emplace_back(pid, start);
  return records;
}

std::vector<pid_t> RecordedProcesses::ids() const {
  std::vector<pid_t> ids;
  for (const auto& [pid, start] : records()) ids.push_back(pid);
  return ids;
}

std::vector<pid_t> RecordedProcesses::running() const {
  std::vector<pid_t> alive_ids;
  for (const auto& [pid, start] : records()) {
    if (alive(process_state(pid), start)) alive_ids.push_back(pid);
  }
  return alive_ids;
}

void RecordedProcesses::end_all() const {
  // Only what still runs: an id that has ended may name another process by now (ids are few
  // and come round again within minutes on a busy machine), which its start time tells.
  for (const auto& [pid, start] : records()) {
    const auto state = process_state(pid);
    if (!alive(state, start)) continue;
    if (state->group == pid) (void)::kill(-pid, SIGKILL);
    (void)::kill(pid, SIGKILL);
  }
}

std::size_t peak_resident_bytes() {
  return status_kib("VmHWM") * 1024;
}

void reset_peak_resident() {
  // "5" lowers the peak to the present resident size.
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace vantori::test
