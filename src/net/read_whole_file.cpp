/*
 * Opens the path as a regular file and reads it into a string in 64 KiB pieces, retrying
 * interrupted reads and giving the system's error text on failure. The size reported at opening
 * only refuses early; the bytes actually read are what the limit is checked against.
 */
#include "net/read_whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "platform/files/regular_file.hpp"
#include "text/system_error_text.hpp"

namespace vantori {

namespace {

std::unexpected<std::string> too_long(const std::filesystem::path& path, std::size_t limit) {
  return std::unexpected(fmt::format("{}: tiene más de {} bytes", path.string(), limit));
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t limit) {
  const auto file = open_regular_file(path, O_RDONLY);
  if (!file) return std::unexpected(file.error());
  // The size only refuses early; what the reads give decides, as the file may change meanwhile.
  if (file->size > limit) return too_long(path, limit);
  std::string bytes;
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t n = ::read(file->fd.get(), buffer.data(), buffer.size());
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    // Compares against the room left rather than adding, so the check cannot overflow; with limit
    // 100 and 90 bytes read, a read of 11 fails.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) return too_long(path, limit);
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace vantori
