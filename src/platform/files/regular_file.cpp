#include "platform/files/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "text/system_error_text.hpp"

namespace vantori {
namespace {

std::unexpected<std::string> not_regular(const std::filesystem::path& path) {
  return std::unexpected(fmt::format("{}: no es un archivo normal", path.string()));
}

}  // namespace

std::expected<RegularFile, std::string> open_regular_file(const std::filesystem::path& path,
                                                          int flags, mode_t mode) {
  // Without O_NONBLOCK a pipe's open waits for the other end, a reader or a writer, forever.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  // ENXIO: a pipe nobody reads, or a socket, or a device without its driver.
  if (fd < 0) return errno == ENXIO ? not_regular(path) : std::unexpected(system_error_text(errno));
  UniqueFd file(fd);

  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_error_text(errno));
  // A folder opens read-only; reading it is what would fail.
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return not_regular(path);

  const int status = ::fcntl(file.get(), F_GETFL);
  if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  return RegularFile{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace vantori
