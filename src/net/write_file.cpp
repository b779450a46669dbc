#include "net/write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace vantori {

namespace {

std::string failure(const std::filesystem::path& path, int error) {
  return fmt::format("{}: {}", path.string(), std::strerror(error));
}

// Writes every byte, again after interrupted or partial writes; gives 0 or the errno.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // no progress: give up rather than spin
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, std::optional<mode_t> mode) {
  if (const auto parent = path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(ec.message());
  }

  const std::filesystem::path part = path.string() + ".part";
  int fd = -1;
  do {
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(failure(part, errno));
  // The mode is in place before any byte is written (launcher.json holds tokens).
  if (mode && ::fchmod(fd, *mode) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(failure(part, error));
  }
  if (const int error = write_all(fd, bytes.data(), bytes.size()); error != 0) {
    ::close(fd);
    return std::unexpected(failure(part, error));
  }
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(failure(part, errno));

  if (std::rename(part.c_str(), path.c_str()) != 0) return std::unexpected(failure(path, errno));
  return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes,
                                            std::optional<mode_t> mode) {
  return write_file(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

}  // namespace vantori
