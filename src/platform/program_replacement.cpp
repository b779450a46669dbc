#include "platform/program_replacement.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/desktop.hpp"

extern char** environ;

namespace vantori {

namespace {

std::string failure(const std::filesystem::path& path, const std::error_code& ec) {
  return fmt::format("{}: {}", path.string(), ec.message());
}

}  // namespace

std::expected<std::filesystem::path, std::string> replace_running_program(
    const std::filesystem::path& replacement) {
  // Taken before the rename: afterwards /proc/self/exe names the old, deleted file.
  const auto program = program_path();
  if (!program) return std::unexpected("no se encontró el programa en ejecución");
  struct stat status {};
  if (::stat(program->c_str(), &status) != 0) {
    return std::unexpected(failure(*program, std::error_code(errno, std::generic_category())));
  }
  // Beside the program, so the rename stays on one file system and replaces it in one step.
  auto copy = *program;
  copy += ".new";
  std::error_code ec;
  std::filesystem::copy_file(replacement, copy, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (!ec) {
    std::filesystem::permissions(copy, static_cast<std::filesystem::perms>(status.st_mode & 07777),
                                 ec);
  }
  if (ec) {
    const auto text = failure(copy, ec);
    std::filesystem::remove(copy, ec);
    return std::unexpected(text);
  }
  std::filesystem::rename(copy, *program, ec);
  if (ec) {
    const auto text = failure(*program, ec);
    std::filesystem::remove(copy, ec);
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
