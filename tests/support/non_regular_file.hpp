// Files of the kinds that stand where the launcher expects a plain file and that make a plain
// open or read wait: named pipes, sockets, devices (a terminal reached through a link, and a
// node of the null device, which only the superuser may make) and folders. Test thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantori::test {

class NonRegularFile {
 public:
  enum class Kind { pipe, socket, device, device_node, folder };

  // Every kind, for tables of cases.
  static const std::vector<Kind>& kinds();
  static const char* name(Kind kind);

  // Makes a file of `kind` at `path`, creating its parent folders.
  NonRegularFile(Kind kind, std::filesystem::path path);
  ~NonRegularFile();
  NonRegularFile(const NonRegularFile&) = delete;
  NonRegularFile& operator=(const NonRegularFile&) = delete;

  // False when this system could not make it, saying so and why on standard output: the case
  // is then left out.
  [[nodiscard]] bool made() const;
  // Frees a call that waits on this file: opens the pipe's other ends, hangs the terminal up.
  void release();

 private:
  Kind kind_;
  std::filesystem::path path_;
  std::filesystem::path socket_folder_;
  int socket_ = -1;
  int terminal_ = -1;  // the terminal's controlling side
  std::string why_not_;
};

// Runs `call` on a thread of its own and waits at most `limit` for it: whether it returned in
// time. A call still running then is freed by calling `release` until it returns, so that the
// test reports the failure instead of hanging; one that cannot be freed aborts the test program.
[[nodiscard]] bool returns_within(std::chrono::milliseconds limit,
                                  const std::function<void()>& call,
                                  const std::function<void()>& release);

}  // namespace vantori::test
