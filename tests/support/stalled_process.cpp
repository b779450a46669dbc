#include "support/stalled_process.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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
// or neither (asleep, or its whole machine stopped), and how many of its page faults read from
// disk. A client that waited tens of seconds with little CPU and no wait for one was asleep.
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

// How busy the whole machine was: its load and the share of the last 10 and 60 s in which
// some runnable thread waited for a CPU.
std::string machine_line() {
  std::istringstream load(proc_text("/proc/loadavg"));
  std::string one, five;
  load >> one >> five;
  std::istringstream pressure(proc_text("/proc/pressure/cpu"));
  std::string some, avg10, avg60;
  pressure >> some >> avg10 >> avg60;
  std::string text = "  the machine: load " + one + " (1 min), " + five + " (5 min)";
  if (some == "some") text += "; CPU pressure " + avg10 + "%, " + avg60 + "%";
  return text + "\n";
}

std::vector<std::string> ss_fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> found;
  for (std::string word; in >> word;) found.push_back(word);
  return found;
}

}  // namespace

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
                     threads_report(pid, "process") + machine_line();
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
