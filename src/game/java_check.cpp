#include "game/java_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/spawn_process.hpp"
#include "platform/unique_fd.hpp"
#include "text/utf8.hpp"

namespace vantori {
namespace {

std::string system_text(int error) {
  return std::system_category().message(error);
}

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

struct RunOutcome {
  int status = 0;  // as waitpid gives it
  std::string stderr_bytes;
};

// Starts `program` with the one argument, empty standard input and both outputs captured, and
// waits for it. The error number when starting, reading or waiting fails.
std::expected<RunOutcome, int> run_captured(const std::string& program,
                                            const std::string& argument) {
  Pipe out;
  Pipe err;
  if (int e = make_pipe(out)) return std::unexpected(e);
  if (int e = make_pipe(err)) return std::unexpected(e);

  SpawnOptions options;
  options.empty_input = true;
  options.output = out.write.get();
  options.error = err.write.get();
  const auto pid = spawn_process(program, {argument}, options);
  if (!pid) return std::unexpected(pid.error());
  out.write.reset();
  err.write.reset();

  RunOutcome outcome;
  int read_error = 0;
  std::array<pollfd, 2> fds{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0}};
  std::array<char, 4096> buffer{};
  while (read_error == 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno != EINTR) read_error = errno;
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        if (i == 1) outcome.stderr_bytes.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0) {
        fds[i].fd = -1;
      } else if (errno != EINTR && errno != EAGAIN) {
        read_error = errno;
      }
    }
  }
  out.read.reset();
  err.read.reset();

  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  if (read_error != 0) return std::unexpected(read_error);
  outcome.status = status;
  return outcome;
}

std::string first_line(std::string_view bytes) {
  std::string text = to_valid_utf8(bytes);
  if (const auto end = text.find('\n'); end != std::string::npos) {
    text.resize(end);
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

}  // namespace

std::expected<void, std::string> check_java(const std::filesystem::path& java) {
  const std::string program = std::filesystem::path(java).replace_filename("java").string();
  auto outcome = run_captured(program, "-version");
  if (!outcome) {
    return std::unexpected(
        fmt::format("Java no encontrado ({}): {}. Borra la carpeta runtime y vuelve a Jugar.",
                    program, system_text(outcome.error())));
  }
  if (WIFEXITED(outcome->status) && WEXITSTATUS(outcome->status) == 0) return {};
  return std::unexpected(fmt::format("Java no arranca: {}", first_line(outcome->stderr_bytes)));
}

}  // namespace vantori
