#include "platform/files/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/new_file.hpp"

namespace vantori {

std::expected<UniqueFd, std::error_code> lock_exclusively(int fd) {
  UniqueFd held(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (held.get() < 0) return system_error(errno);
  int locked = -1;
  do {
    locked = ::flock(held.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return system_error(errno);
  return held;
}

bool still_named(int fd, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool remove_unless_locked(const std::filesystem::path& path) {
  // Not blocking: a named pipe in the name would otherwise wait for a writer.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return errno == ELOOP && ::unlink(path.c_str()) == 0;
  const auto lock = lock_exclusively(file.get());
  // Checked under the lock: a writer that renamed its file into place and let go leaves a name
  // that no longer names this file.
  if (!lock || !still_named(file.get(), path)) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace vantori
