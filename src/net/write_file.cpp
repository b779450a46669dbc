#include "net/write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace vantori {

namespace {

std::string failure(const std::filesystem::path& path, int error) {
  return fmt::format("{}: {}", path.string(), std::strerror(error));
}

}  // namespace

PartFile::PartFile(std::filesystem::path path, std::filesystem::path part, int fd)
    : path_(std::move(path)), part_(std::move(part)), fd_(fd) {}

PartFile::PartFile(PartFile&& other) noexcept
    : path_(std::move(other.path_)),
      part_(std::move(other.part_)),
      fd_(std::exchange(other.fd_, -1)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    close_fd();
    path_ = std::move(other.path_);
    part_ = std::move(other.part_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PartFile::~PartFile() {
  close_fd();
}

void PartFile::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<PartFile, std::string> PartFile::create(const std::filesystem::path& path,
                                                      std::optional<mode_t> mode) {
  if (const auto parent = path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(ec.message());
  }
  std::filesystem::path part = path.string() + ".part";
  // A leftover (or planted) ".part" goes first: opening it would follow a link there or reuse
  // a file that someone else may hold open. A folder there is refused.
  if (::unlink(part.c_str()) != 0 && errno != ENOENT) return std::unexpected(failure(part, errno));
  int fd = -1;
  do {
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                mode.value_or(0666));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(failure(part, errno));
  PartFile file(path, std::move(part), fd);
  // The mask may have narrowed the creation mode; a given mode is exact.
  if (mode && ::fchmod(fd, *mode) != 0) return std::unexpected(failure(file.part_, errno));
  return file;
}

std::expected<void, std::string> PartFile::write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure(part_, errno));
    if (n == 0) return std::unexpected(failure(part_, EIO));  // no progress: give up
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::string> PartFile::truncate() {
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    return std::unexpected(failure(part_, errno));
  }
  return {};
}

std::expected<void, std::string> PartFile::commit() {
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(failure(part_, errno));
  if (std::rename(part_.c_str(), path_.c_str()) != 0) return std::unexpected(failure(path_, errno));
  return {};
}

void PartFile::discard() {
  close_fd();
  ::unlink(part_.c_str());
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, std::optional<mode_t> mode) {
  auto file = PartFile::create(path, mode);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes,
                                            std::optional<mode_t> mode) {
  return write_file(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

}  // namespace vantori
