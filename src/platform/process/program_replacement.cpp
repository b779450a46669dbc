#include "platform/process/program_replacement.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/files/new_file.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/process/desktop.hpp"

extern char** environ;

namespace vantori {

namespace {

std::string failure(const std::filesystem::path& path, const std::error_code& ec) {
  return fmt::format("{}: {}", path.string(), ec.message());
}

std::string failure(const std::filesystem::path& path, int error) {
  return failure(path, std::error_code(error, std::generic_category()));
}

// Everything that `from` holds, from where it stands, onto the end of `to`.
std::expected<void, std::error_code> copy_bytes(int from, int to) {
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    if (n == 0) return {};
    if (auto written = write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        !written) {
      return written;
    }
  }
}

}  // namespace

std::expected<std::filesystem::path, std::string> replace_running_program(
    const std::filesystem::path& replacement) {
  // Taken before the rename: afterwards /proc/self/exe names the old, deleted file.
  const auto program = program_path();
  if (!program) return std::unexpected("no se encontró el programa en ejecución");
  struct stat status {};
  if (::stat(program->c_str(), &status) != 0) return std::unexpected(failure(*program, errno));
  const mode_t mode = status.st_mode & 07777;
  UniqueFd source(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return std::unexpected(failure(replacement, errno));

  // Beside the program, so the rename stays on one file system and replaces it in one step.
  // Made afresh as the downloader makes its files: copying into a link planted there would
  // write the new program into the file it names and make the program that link.
  auto copy = *program;
  copy += ".new";
  auto made = replace_with_new_file(copy, mode);
  if (!made) return std::unexpected(failure(copy, made.error()));
  auto filled = copy_bytes(source.get(), made->get());
  // The mask may have narrowed the creation mode; the program's own is kept exactly.
  if (filled && ::fchmod(made->get(), mode) != 0) filled = system_error(errno);
  if (filled && ::close(made->release()) != 0 && errno != EINTR) filled = system_error(errno);
  if (!filled) {
    made->reset();
    ::unlink(copy.c_str());  // the file made just now, none other
    return std::unexpected(failure(copy, filled.error()));
  }
  if (std::rename(copy.c_str(), program->c_str()) != 0) {
    const auto text = failure(*program, errno);
    ::unlink(copy.c_str());
    return std::unexpected(text);
  }
  return *program;
}

void start_program(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Not waited for: this process ends right after, and the child is handed to init.
  (void)::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
}

void end_process(int status) {
  ::_exit(status);
}

}  // namespace vantori
