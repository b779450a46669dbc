#include "platform/process/bounded_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/files/unique_fd.hpp"
#include "platform/process/spawn_process.hpp"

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

int poll_timeout(const std::optional<milliseconds>& wait) {
  return wait ? static_cast<int>(std::min<milliseconds::rep>(wait->count(), INT_MAX)) : -1;
}

// Whether the child has ended, without reaping it (its id then still names its group), or the
// error number of a failed look.
std::expected<bool, int> has_ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
      return info.si_pid == pid;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

// Reaps the child, however long that takes: its status, or the error number of a failed wait.
std::expected<int, int> reap(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

enum class Reading { goes_on, past_limit };

// One read from each stream that `poll` found ready into its sink, kept within the limit; a
// stream at its end is taken out of `fds`. past_limit when a stream went past a limit that
// ends the run; the error number of a failed read.
std::expected<Reading, int> read_ready(std::array<pollfd, 2>& fds,
                                       const std::array<std::string*, 2>& sinks,
                                       const BoundedRunOptions& options) {
  std::array<char, 16 * 1024> buffer{};
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
    if (n > 0) {
      const std::size_t room = options.limit - std::min(options.limit, sinks[i]->size());
      const std::size_t bytes = static_cast<std::size_t>(n);
      sinks[i]->append(buffer.data(), std::min(bytes, room));
      if (bytes > room && options.past_limit == PastLimit::ends_the_run) return Reading::past_limit;
    } else if (n == 0) {
      fds[i].fd = -1;
    } else if (errno != EINTR && errno != EAGAIN) {
      return std::unexpected(errno);
    }
  }
  return Reading::goes_on;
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
  // Set once the child has ended: until then what its streams still hold is read. A process
  // it left behind may hold them open for as long as it likes; the child's end is the answer.
  std::optional<Clock::time_point> reading_until;
  // How long a look at the child waits for its streams; short again after each event.
  milliseconds pause(1);
  for (;;) {
    const bool reading = fds[0].fd >= 0 || fds[1].fd >= 0;
    if (!reading_until) {
      const auto ended = has_ended(*pid);
      if (!ended) {
        read_error = ended.error();
        break;
      }
      if (*ended)
        reading_until = std::min(Clock::now() + k_reading_after_end,
                                 deadline.value_or(Clock::time_point::max()));
    }
    std::optional<milliseconds> wait;
    if (reading_until) {
      wait = left_until(reading_until);
      if (!reading || wait == milliseconds(0)) break;
    } else {
      const auto left = left_until(deadline);
      if (left == milliseconds(0)) {
        run.end = RunEnd::over_time;
        break;
      }
      wait = left ? std::min(pause, *left) : pause;
      pause = std::min(pause * 2, milliseconds(50));
    }
    const int events = ::poll(fds.data(), fds.size(), poll_timeout(wait));
    if (events < 0 && errno != EINTR) {
      read_error = errno;
      break;
    }
    if (events <= 0) continue;
    pause = milliseconds(1);
    const auto read = read_ready(fds, sinks, options);
    if (!read) {
      read_error = read.error();
      break;
    }
    if (*read == Reading::past_limit) {
      run.end = RunEnd::over_output;
      break;
    }
  }
  out.read.reset();
  err.read.reset();

  if (run.end != RunEnd::exited || read_error != 0) end_group(*pid);
  const auto status = reap(*pid);
  if (!status) return std::unexpected(status.error());
  if (read_error != 0) return std::unexpected(read_error);
  run.status = *status;
  return run;
}

}  // namespace vantori
