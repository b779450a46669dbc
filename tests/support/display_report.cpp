/*
 * Builds a text report on the X display's state for a failing test, and adds it to the test as a
 * gtest failure. The report first connects to the display's socket as a new client. It then finds
 * who listens on that socket from /proc/net/unix and a scan of every process's sockets, and reads
 * through gdb whether the server holds a grab. Last, it reports the threads of the server, the
 * window manager, this program and each of its descendant processes. Everything is read fresh from
 * /proc on each call, and fail_with_display_report remembers the last test it reported in so that
 * one test gets one report.
 */
#include "support/display_report.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "support/child_process.hpp"
#include "support/stalled_process.hpp"

namespace vantori::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// "R (running)", "S (sleeping)": the state from a stat line, and the parent's pid.
struct Stat {
  // The text between the first '(' and the last ')' of the stat line, which may itself hold spaces
  // or parentheses.
  std::string comm;
  char state = '?';
  int ppid = 0;
};

// Searches for the last ')' because the command name may contain one. Example: "42 (a b) S 7 ..."
// gives comm "a b", state 'S' and ppid 7. The close + 4 check needs a character past ") S " for
// the parent field, and a line lacking either parenthesis gives nothing.
std::optional<Stat> stat_of(const fs::path& folder) {
  const std::string line = proc_text(folder / "stat");
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size())
    return std::nullopt;
  Stat s;
  s.comm = line.substr(open + 1, close - open - 1);
  // close + 2 skips the ')' and the space after it, so the stream starts at the state letter.
  std::istringstream rest(line.substr(close + 2));
  rest >> s.state >> s.ppid;
  return s;
}

// An unset or empty variable gives nothing; any other text goes through atoi.
std::optional<int> env_pid(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::atoi(value);
}

// The processes below `root`, by their parents.
std::vector<int> descendants(int root) {
  // Maps each parent pid to its children, filled in one pass over /proc so the walk below reads
  // nothing more.
  std::map<int, std::vector<int>> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only numeric entries are processes; names such as "self" are skipped.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) == 0) continue;
    // A process whose stat cannot be parsed, such as one that exited during the scan, is left out.
    if (const auto s = stat_of(entry.path())) children[s->ppid].push_back(std::stoi(name));
  }
  std::vector<int> found;
  // A depth-first walk with a stack: every child is recorded and then searched in turn, so all
  // depths are found and root itself is not.
  std::vector<int> next{root};
  while (!next.empty()) {
    const int pid = next.back();
    next.pop_back();
    for (int child : children[pid]) {
      found.push_back(child);
      next.push_back(child);
    }
  }
  return found;
}

// Socket inodes to the processes that hold them.
std::map<std::string, std::set<int>> socket_holders() {
  // An inode shared by several processes, inherited across a fork say, maps to each of them in pid
  // order.
  std::map<std::string, std::set<int>> holders;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) == 0) continue;
    const int pid = std::stoi(name);
    for (const std::string& inode : socket_inodes(pid)) holders[inode].insert(pid);
  }
  return holders;
}

// Who listens on the display's sockets (the abstract name and the file), from /proc/net/unix.
std::string listeners_of(int display) {
  const std::string file = "/tmp/.X11-unix/X" + std::to_string(display);
  std::istringstream table(proc_text("/proc/net/unix"));
  std::string line;
  std::getline(table, line);                                   // the heading
  std::vector<std::pair<std::string, std::string>> listening;  // inode, path
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, st, inode, path;
    // The columns of /proc/net/unix in order are Num, RefCount, Protocol, Flags, Type, St, Inode
    // and Path. A row without a path leaves path empty and is skipped.
    fields >> num >> refs >> protocol >> flags >> type >> st >> inode >> path;
    // Abstract names appear with a leading '@', so both spellings of the display's socket match.
    if (path != file && path != "@" + file) continue;
    // 00010000: the socket accepts connections.
    if (flags == "00010000") listening.emplace_back(inode, path);
  }
  if (listening.empty()) return "  nobody listens on " + file + " (nor its abstract name)\n";
  // The scan of every process runs only once a listening socket has been found.
  const auto holders = socket_holders();
  std::string text;
  for (const auto& [inode, path] : listening) {
    text += "  " + path + " (socket " + inode + ") is held by";
    const auto found = holders.find(inode);
    // A socket that no scanned process holds, one closed since say, is reported with no holders.
    if (found == holders.end()) {
      text += " no process found\n";
      continue;
    }
    for (int pid : found->second) {
      const auto s = stat_of(fs::path("/proc") / std::to_string(pid));
      text += " " + std::to_string(pid) + (s ? " (" + s->comm + ")" : "");
    }
    text += "\n";
  }
  return text;
}

// Connects as a new client and sends the connection set-up: whether the server answers.
std::string fresh_client(int display) {
  // SOCK_CLOEXEC keeps the probe socket out of any child started meanwhile.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "  a new client: no socket: " + std::string(std::strerror(errno)) + "\n";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
  // sun_path[0] stays zero from the value-initialisation, which makes this an abstract name; the
  // name follows that byte with no terminating zero.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length covers the leading zero byte and the name exactly. For display 0, the name
  // "/tmp/.X11-unix/X0" is 17 bytes, so the length is the offset of sun_path plus 18.
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  std::string text;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    text = "  a new client cannot connect to @" + name + ": " + std::strerror(errno) + "\n";
    close(fd);
    return text;
  }
  // Little-endian, protocol 11.0, no authorisation.
  const unsigned char set_up[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Timing starts before the write, so the reported time covers both sending the set-up and
  // waiting for the reply.
  const auto began = Clock::now();
  if (write(fd, set_up, sizeof set_up) != ssize_t(sizeof set_up)) {
    text = "  a new client could not send its set-up: " + std::string(std::strerror(errno)) + "\n";
  } else {
    pollfd p{fd, POLLIN, 0};
    // Waits at most 3000 ms. A result of 0 (timeout) or -1 (error) is reported as no answer.
    const int ready = poll(&p, 1, 3000);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    unsigned char answer = 0xff;
    // Only the first byte of the reply is read: in the X11 set-up reply it is 0 for failed, 1 for
    // success and 2 for authenticate.
    if (ready == 1 && read(fd, &answer, 1) == 1)
      text = std::string("  a new client got the server's answer (") +
             (answer == 1   ? "accepted"
              : answer == 0 ? "refused"
                            : "asks for authorisation") +
             ") in " + std::to_string(took) + " ms\n";
    else if (ready == 1)
      text = "  a new client's connection was closed without an answer\n";
    else
      text = "  a new client connected but got no answer within 3 s\n";
  }
  close(fd);
  return text;
}

// The number gdb printed for "$N = value", if any.
std::optional<long> printed_value(const std::string& out, const std::string& label) {
  // Example: the output "$1 = 42\n" with label "$1" gives 42, because stol stops at the newline.
  const auto at = out.find(label + " = ");
  if (at == std::string::npos) return std::nullopt;
  try {
    return std::stol(out.substr(at + label.size() + 3));
  } catch (...) {
    return std::nullopt;
  }
}

// Whether a client holds a server grab (the server then serves that client alone), read from
// the server's own variable with gdb, and which process holds that client's connection. The
// client's record starts with its request buffer and its connection's record, whose first field
// is the socket's descriptor in the server.
std::string server_grab(int server) {
  constexpr const char* k_gdb = "/usr/bin/gdb";
  const auto s = stat_of(fs::path("/proc") / std::to_string(server));
  if (!s) return "";
  // 'T' and 't' are the stopped and tracing-stopped states; gdb is not attached to such a process.
  if (s->state == 'T' || s->state == 't') return "  the server is stopped: its grab not read\n";
  if (!fs::exists(k_gdb)) return "  the server's grab: not read (no gdb)\n";
  // Each call starts one gdb in batch mode with no init files, attaches it to the server, prints
  // every expression and returns the output, all within a 20 second deadline.
  const auto ask = [&](const std::vector<std::string>& expressions) {
    std::vector<std::string> argv{k_gdb, "-batch", "-nx", "-p", std::to_string(server)};
    for (const auto& e : expressions) argv.insert(argv.end(), {"-ex", "print " + e});
    return run_child(argv, {}, Deadline{}.within(std::chrono::seconds(20))).out;
  };
  // A value of 0 means no grab; any other value is used below as the index into clients.
  const std::string out = ask({"(int)GrabInProgress"});
  const auto holder = printed_value(out, "$1");
  // Empty or unparsable gdb output, a failed run say, lands here.
  if (!holder) return "  the server's grab: gdb could not read it\n";
  if (*holder == 0) return "  no client holds a server grab\n";
  std::string text = "  a server grab is held by client " + std::to_string(*holder);
  // A second gdb run follows the record layout described above: clients[holder], the pointer 8
  // bytes into that record, then the int it points to.
  const auto fd = printed_value(
      ask({"*(int*)(*(void**)((char*)(((void**)&clients)[" + std::to_string(*holder) + "]) + 8))"}),
      "$1");
  if (!fd) return text + " (its connection not found)\n";
  std::error_code ec;
  // The descriptor's link in /proc names what it refers to; a failed read leaves the target empty.
  const std::string target =
      fs::read_symlink(fs::path("/proc") / std::to_string(server) / "fd" / std::to_string(*fd), ec)
          .string();
  text += ", whose connection is the server's descriptor " + std::to_string(*fd) + " (" + target +
          ")\n";
  if (target.rfind("socket:[", 0) == 0) {
    // For "socket:[12345]", substr(8, size - 9) drops the 8-character prefix and the closing
    // bracket, which leaves "12345".
    text += unix_socket_rows(unix_socket_listing(), target.substr(8, target.size() - 9));
  }
  return text;
}

}  // namespace

std::string display_report() {
  const char* display = std::getenv("DISPLAY");
  std::string text = "the display " + std::string(display ? display : "(none)") + ":\n";
  int number = -1;
  // Only a local display such as ":1" or ":1.0" gives a number, since atoi stops at the dot. A
  // DISPLAY naming a host does not start with ':' and skips the socket checks.
  if (display != nullptr && display[0] == ':') number = std::atoi(display + 1);
  if (number >= 0) {
    text += fresh_client(number);
    text += listeners_of(number);
  }
  if (const auto server = env_pid("VANTORI_XVFB_PID")) {
    text += threads_report(*server, "the X server");
    text += server_grab(*server);
  } else
    text += "  the X server: not known (VANTORI_XVFB_PID unset)\n";
  if (const auto wm = env_pid("VANTORI_WM_PID")) text += threads_report(*wm, "the window manager");
  text += threads_report(getpid(), "this test program");
  // Every descendant of this program, at any depth, gets its own threads report.
  for (int child : descendants(getpid())) text += threads_report(child, "its child");
  return text;
}

void fail_with_display_report(const std::string& why) {
  static std::mutex mutex;
  static std::string reported_in;
  // current_test_info is null outside a running test, so all such calls share the name "-".
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name =
      test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("-");
  {
    // The lock makes the check and the update of reported_in one step, so two threads failing in
    // the same test still report only once.
    std::lock_guard lock(mutex);
    if (reported_in == name) return;
    reported_in = name;
  }
  // The report is built after the lock is released, so a slow gdb run inside it does not block
  // other callers.
  ADD_FAILURE() << why << "; " << display_report() << machine_report();
}

}  // namespace vantori::test
