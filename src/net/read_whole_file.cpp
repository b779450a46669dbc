#include "net/read_whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/regular_file.hpp"

namespace vantori {

namespace {

std::unexpected<std::string> system_error_text(int error) {
  return std::unexpected(std::system_category().message(error));
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  const auto file = open_regular_file(path, O_RDONLY);
  if (!file) return std::unexpected(file.error());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file->size));
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t n = ::read(file->fd.get(), buffer.data(), buffer.size());
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace vantori
