#include "net/read_whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/unique_fd.hpp"

namespace vantori {

namespace {

std::unexpected<std::string> system_error_text(int error) {
  return std::unexpected(std::system_category().message(error));
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return system_error_text(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_error_text(errno);
  // A folder opens read-only on Linux; reading it is what fails.
  if (S_ISDIR(info.st_mode)) return system_error_text(EISDIR);

  std::string bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace vantori
