/*
 * Creates files exclusively, or unnamed inside a folder and named later through /proc, and writes
 * byte strings in full, reporting failures as generic-category error codes. create_unnamed_file
 * followed by link_new_file lets a caller fill a file before it has any name.
 * replace_with_new_file removes an old name before making an exclusive create.
 */
#include "platform/files/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace vantori {

std::unexpected<std::error_code> system_error(int error) {
  return std::unexpected(std::error_code(error, std::generic_category()));
}

std::expected<UniqueFd, std::error_code> create_new_file(const std::filesystem::path& path,
                                                         mode_t mode) {
  int fd = -1;
  do {
    // O_EXCL with O_NOFOLLOW fails on any existing name, whether a link or not, so an existing
    // file is never opened or truncated.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return system_error(errno);
  return UniqueFd(fd);
}

std::expected<UniqueFd, std::error_code> create_unnamed_file(const std::filesystem::path& folder,
                                                             mode_t mode) {
  // The name is given through /proc (linkat by the descriptor alone needs a privilege): without
  // it an unnamed file could never be named.
  static const bool can_link = ::access("/proc/self/fd", X_OK) == 0;
  // Checked once per process; without /proc the call fails with operation-not-supported.
  if (!can_link) return system_error(EOPNOTSUPP);
  int fd = -1;
  do {
    // An empty folder means the current directory.
    fd = ::open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return system_error(errno);
  return UniqueFd(fd);
}

std::expected<void, std::error_code> link_new_file(int fd, const std::filesystem::path& path) {
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  // AT_SYMLINK_FOLLOW makes linkat link the file that the /proc entry points to rather than the
  // entry itself; it fails if the target name already exists.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return system_error(errno);
  }
  return {};
}

std::expected<UniqueFd, std::error_code> replace_with_new_file(const std::filesystem::path& path,
                                                               mode_t mode) {
  // A missing old name is accepted. If another process takes the name between the unlink and the
  // create, the create fails with file-exists.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_error(errno);
  return create_new_file(path, mode);
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    if (n == 0) return system_error(EIO);  // no progress: give up
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace vantori
