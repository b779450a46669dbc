#include "platform/bounded_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <thread>

#include "platform/spawn_process.hpp"
#include "platform/unique_fd.hpp"

namespace vantori {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Close-on-exec on both ends, so that no other child (the game) inherits them and keeps the
// reading end from seeing its end.
int make_pipe(Pipe& pipe) {
  std::array<int, 2> fds{};
#if defined(__linux__)
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return errno;
#else
  if (::pipe(fds.data()) != 0) return errno;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  pipe.read.assign(fds[0]);
  pipe.write.assign(fds[1]);
  return 0;
}

// The child leads its group until it is reaped, so its id names the group here.
void end_group(pid_t pid) {
  (void)::kill(-pid, SIGKILL);
}

// What is left until `deadline`, none without one; zero once it has passed.
std::optional<milliseconds> left_until(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return std::nullopt;
  return std::max(std::chrono::ceil<milliseconds>(*deadline - Clock::now()), milliseconds(0));
}

// Reaps the child: its status, none when `deadline` passed first (it is left running), or the
// error number of a failed wait.
std::expected<std::optional<int>, int> reap(pid_t pid,
                                            const std::optional<Clock::time_point>& deadline) {
  int status = 0;
  milliseconds pause(1);
  for (;;) {
    const pid_t reaped = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (reaped == pid) return status;
    if (reaped < 0 && errno != EINTR) return std::unexpected(errno);
    if (reaped == 0) {
      // It closed its output but runs on: look again shortly, up to the deadline.
      const milliseconds left = *left_until(deadline);
      if (left == milliseconds(0)) return std::nullopt;
      std::this_thread::sleep_for(std::min(pause, left));
      pause = std::min(pause * 2, milliseconds(20));
    }
  }
}

}  // namespace

std::expected<BoundedRun, int> run_bounded(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           const BoundedRunOptions& options) {
  Pipe out;
  Pipe err;
  if (int e = make_pipe(out)) return std::unexpected(e);
  if (options.capture_error) {
    if (int e = make_pipe(err)) return std::unexpected(e);
  }

  SpawnOptions spawn;
  spawn.empty_input = true;
  spawn.output = out.write.get();
  spawn.error = options.capture_error ? err.write.get() : -1;
  spawn.search_path = options.search_path;
  spawn.own_group = true;
  const auto pid = spawn_process(program, arguments, spawn);
  if (!pid) return std::unexpected(pid.error());
  out.write.reset();
  err.write.reset();

  std::optional<Clock::time_point> deadline;
  if (options.time_limit) deadline = Clock::now() + *options.time_limit;

  BoundedRun run;
  int read_error = 0;
  std::array<pollfd, 2> fds{pollfd{out.read.get(), POLLIN, 0},
                            pollfd{options.capture_error ? err.read.get() : -1, POLLIN, 0}};
  const std::array<std::string*, 2> sinks{&run.output, &run.error};
  std::array<char, 4096> buffer{};
  while (run.end == RunEnd::exited && read_error == 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    const auto left = left_until(deadline);
    if (left == milliseconds(0)) {
      run.end = RunEnd::over_time;
      break;
    }
    const int timeout =
        left ? static_cast<int>(std::min<milliseconds::rep>(left->count(), INT_MAX)) : -1;
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno != EINTR) read_error = errno;
      continue;
    }
    for (std::size_t i = 0; i < fds.size() && run.end == RunEnd::exited; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
        if (sinks[i]->size() > options.limit) {
          sinks[i]->resize(options.limit);
          run.end = RunEnd::over_output;
        }
      } else if (n == 0) {
        fds[i].fd = -1;
      } else if (errno != EINTR && errno != EAGAIN) {
        read_error = errno;
      }
    }
  }
  out.read.reset();
  err.read.reset();

  if (run.end != RunEnd::exited || read_error != 0) end_group(*pid);
  auto status = reap(*pid, run.end == RunEnd::exited ? deadline : std::nullopt);
  if (status && !*status) {
    run.end = RunEnd::over_time;
    end_group(*pid);
    status = reap(*pid, std::nullopt);
  }
  if (!status) return std::unexpected(status.error());
  if (read_error != 0) return std::unexpected(read_error);
  run.status = **status;
  return run;
}

}  // namespace vantori
