#include "support/stalled_process.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/child_process.hpp"

namespace vantori::test {

namespace {

namespace fs = std::filesystem;

// The x86-64 numbers of the calls a stuck client is likely to wait in.
std::string syscall_name(const std::string& number) {
  static const std::map<std::string, std::string> names{
      {"0", "read"},          {"1", "write"},
      {"7", "poll"},          {"20", "writev"},
      {"23", "select"},       {"35", "nanosleep"},
      {"42", "connect"},      {"43", "accept"},
      {"45", "recvfrom"},     {"46", "sendmsg"},
      {"47", "recvmsg"},      {"61", "wait4"},
      {"202", "futex"},       {"230", "clock_nanosleep"},
      {"232", "epoll_wait"},  {"270", "pselect6"},
      {"271", "ppoll"},       {"281", "epoll_pwait"},
      {"441", "epoll_pwait2"}};
  const auto found = names.find(number);
  return found != names.end() ? found->second : "call " + number;
}

double seconds_up() {
  std::istringstream in(proc_text("/proc/uptime"));
  double up = 0;
  in >> up;
  return up;
}

// Where a thread's time went since it started: on a CPU, waiting for one (runnable, not run),
// or neither (asleep, or running while the host had taken its CPU: that time is not counted as
// its own), and how many of its page faults read from disk. A client in state S that waited
// tens of seconds with little CPU and no wait for one was asleep.
std::string time_line(const fs::path& task, const std::string& stat_rest) {
  std::istringstream fields(stat_rest);
  std::vector<std::string> w;
  for (std::string word; fields >> word;) w.push_back(word);
  std::istringstream sched(proc_text(task / "schedstat"));
  double on_cpu_ns = 0, waiting_ns = 0;
  long slices = 0;
  if (w.size() < 20 || !(sched >> on_cpu_ns >> waiting_ns >> slices)) return {};
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double age = seconds_up() - std::stod(w[19]) / tick;
  return fmt::format(
      "    alive {:.1f} s: on a CPU {:.3f} s, runnable waiting for a CPU {:.3f} s, in {} slices; "
      "page faults {} ({} read from disk)\n",
      age, on_cpu_ns / 1e9, waiting_ns / 1e9, slices, w[7], w[9]);
}

std::string stalled_thread_lines(const fs::path& task, const std::string& label) {
  const std::string stat = proc_text(task / "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return "  " + label + ": gone\n";
  const auto open = stat.find('(');
  std::string text = "  " + label + " (" + stat.substr(open + 1, close - open - 1) + "): state " +
                     stat.substr(close + 2, 1);
  std::string wchan = proc_text(task / "wchan");
  text += ", waiting in " + (wchan.empty() || wchan == "0" ? std::string("-") : wchan);
  std::istringstream call(proc_text(task / "syscall"));
  std::string number;
  if (call >> number) {
    if (number == "running")
      text += ", running";
    else if (number != "-1")
      text += ", in " + syscall_name(number) + "()";
  }
  text += "\n" + time_line(task, stat.substr(close + 2));
  std::ifstream stack(task / "stack");
  std::string frame;
  int shown = 0;
  while (shown < 6 && std::getline(stack, frame)) {
    const auto at = frame.find("] ");
    text += "    " + (at != std::string::npos ? frame.substr(at + 2) : frame) + "\n";
    ++shown;
  }
  if (shown == 0 && !fs::exists(task / "stack")) text += "    (no kernel stack here)\n";
  return text;
}

// A CPU's time since boot in ticks: all of it, and what the host took from this machine (a
// virtual one) to run something else.
struct CpuTicks {
  long long total = 0;
  long long stolen = 0;
};

std::map<int, CpuTicks> cpu_ticks() {
  std::map<int, CpuTicks> cpus;
  std::istringstream lines(proc_text("/proc/stat"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 ||
        std::isdigit(static_cast<unsigned char>(line[3])) == 0)
      continue;
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    fields >> cpu;
    CpuTicks ticks;
    long long value = 0;
    // user nice system idle iowait irq softirq steal: guest time is inside user already.
    for (int i = 0; i < 8 && fields >> value; ++i) {
      ticks.total += value;
      if (i == 7) ticks.stolen = value;
    }
    cpus[cpu] = ticks;
  }
  return cpus;
}

std::vector<std::string> ss_fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> found;
  for (std::string word; in >> word;) found.push_back(word);
  return found;
}

}  // namespace

// How busy the whole machine is: its load, the share of the last 10 and 60 s in which some
// runnable thread waited for a CPU, and how much of this program's CPUs the host takes now.
// A stall that lasts while it is described shows here when the host is what stops it.
std::string machine_report() {
  std::istringstream load(proc_text("/proc/loadavg"));
  std::string one, five;
  load >> one >> five;
  std::string text = "  the machine: load " + one + " (1 min), " + five + " (5 min)";
  std::istringstream pressure(proc_text("/proc/pressure/cpu"));
  std::string some, avg10, avg60;
  if (pressure >> some >> avg10 >> avg60 && some == "some")
    text += "; some thread waited for a CPU " + avg10.substr(avg10.find('=') + 1) +
            "% of the last 10 s, " + avg60.substr(avg60.find('=') + 1) + "% of the last 60 s";
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (::sched_getaffinity(0, sizeof mine, &mine) != 0) return text + "\n";
  constexpr auto k_sample = std::chrono::milliseconds(300);
  const auto before = cpu_ticks();
  std::this_thread::sleep_for(k_sample);
  const auto after = cpu_ticks();
  std::string taken;
  for (const auto& [cpu, now] : after) {
    const auto then = before.find(cpu);
    if (!CPU_ISSET(cpu, &mine) || then == before.end()) continue;
    const long long total = now.total - then->second.total;
    const long long stolen = now.stolen - then->second.stolen;
    taken += fmt::format("{}CPU {} {}%", taken.empty() ? "" : ", ", cpu,
                         total > 0 ? 100 * stolen / total : 0);
  }
  return text + "\n  time the host took from this program's CPUs in the last " +
         std::to_string(k_sample.count()) + " ms: " + taken + "\n";
}

std::string proc_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> socket_inodes(pid_t pid) {
  std::vector<std::string> inodes;
  std::error_code ec;
  for (const auto& fd :
       fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
    std::error_code link_ec;
    const std::string target = fs::read_symlink(fd.path(), link_ec).string();
    if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
  }
  return inodes;
}

std::string unix_socket_listing() {
  return run_child({"/usr/bin/ss", "-xpn"}, {}, Deadline{}.within(std::chrono::seconds(10))).out;
}

std::string unix_socket_rows(const std::string& listing, const std::string& inode) {
  // Netid State Recv-Q Send-Q Local Port Peer Port Process: a Unix socket's "port" is its inode.
  std::istringstream lines(listing);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  std::set<std::string> wanted{inode};
  for (const std::string& row : rows) {
    const auto w = ss_fields(row);
    if (w.size() >= 8 && w[5] == inode) wanted.insert(w[7]);
  }
  std::string text;
  for (const std::string& row : rows) {
    const auto w = ss_fields(row);
    if (w.size() >= 8 && wanted.contains(w[5])) text += "    " + row + "\n";
  }
  return text;
}

std::string threads_report(pid_t pid, const std::string& label) {
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::vector<int> tids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(proc / "task", ec)) {
    try {
      tids.push_back(std::stoi(entry.path().filename().string()));
    } catch (...) {
    }
  }
  std::sort(tids.begin(), tids.end());
  const std::string named = label + " " + std::to_string(pid);
  if (tids.empty()) return "  " + named + ": gone\n";
  std::string text;
  for (int tid : tids)
    text +=
        stalled_thread_lines(proc / "task" / std::to_string(tid),
                             tids.size() > 1 ? named + " thread " + std::to_string(tid) : named);
  return text;
}

std::string stalled_process_report(pid_t pid) {
  std::string text = "what process " + std::to_string(pid) + " was doing before it was killed:\n" +
                     threads_report(pid, "process") + machine_report();
  const auto inodes = socket_inodes(pid);
  if (inodes.empty()) return text + "  it holds no socket\n";
  // ss shows what each end holds unread (Recv-Q) and who holds the other end.
  const std::string listing = unix_socket_listing();
  text += "  its sockets (Recv-Q: bytes that end has not read):\n";
  for (const std::string& inode : inodes) {
    const std::string rows = unix_socket_rows(listing, inode);
    text += rows.empty() ? "    socket " + inode + ": not a connected Unix socket\n" : rows;
  }
  return text;
}

}  // namespace vantori::test
