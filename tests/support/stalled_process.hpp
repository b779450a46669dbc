// What a process that did not end in its time was doing, taken before it is killed: each of
// its threads' state, wait channel, kernel stack and the system call it waits in, where each
// thread's time went (on a CPU, waiting for one, asleep), and for each
// of its Unix sockets what lies unread at both ends (from `ss`), with the process at the other
// end. A client that waits for an answer tells apart a request the server never read (it lies
// at the server's end), an answer the client never read (at the client's end) and a request
// read and never answered (nothing at either). Any thread; reading another process's kernel
// stack needs root, and says so when it cannot.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vantori::test {

[[nodiscard]] std::string stalled_process_report(pid_t pid);

// One line for each thread of a process, "  LABEL PID thread TID (comm): state S, waiting in W,
// in call()", each followed by where its time went and its kernel stack; a process of one thread
// has no "thread TID".
[[nodiscard]] std::string threads_report(pid_t pid, const std::string& label);

// "  the machine: ...": its load, how often threads waited for a CPU, and how much of this
// program's CPUs the host (of this virtual machine) takes now, sampled for 300 ms.
[[nodiscard]] std::string machine_report();

// The whole text of a file under /proc, empty when the process is gone.
[[nodiscard]] std::string proc_text(const std::filesystem::path& path);

// The inodes of the sockets a process holds, from its descriptors' links.
[[nodiscard]] std::vector<std::string> socket_inodes(pid_t pid);

// The machine's Unix sockets as `ss -xpn` lists them, within 10 s of its own (it is also asked
// once a test's deadline has passed).
[[nodiscard]] std::string unix_socket_listing();

// The lines of an `ss -xpn` listing that show the socket `inode` and the socket at its other
// end: the rows whose own or peer inode is `inode`, the peer's rows too. Exposed for its test.
[[nodiscard]] std::string unix_socket_rows(const std::string& listing, const std::string& inode);

}  // namespace vantori::test
