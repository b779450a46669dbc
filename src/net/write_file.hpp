// Writes a whole file through "<path>.part" and a rename, so readers see the old file or the
// whole new one. Any thread; one PartFile belongs to one thread at a time.
#pragma once

#include <sys/types.h>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantori {

// Creates the parent folders, writes "<path>.part" (mode `mode` when given, from its creation),
// renames it over `path`. A failure leaves the old file untouched.
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::optional<mode_t> mode = {});
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::string_view bytes,
                                                          std::optional<mode_t> mode = {});

// "<path>.part" written piece by piece and renamed over `path` by commit(). A stale ".part" is
// removed first and the new one is created exclusively, never through a symbolic link, with its
// final mode (0666 before the mask when none is given), so nobody else holds it open.
// Error texts are write_file's: the system's text alone for the parent folders, "{}: {}" with
// the ".part" path for creating and writing, with `path` for the rename.
class PartFile {
 public:
  [[nodiscard]] static std::expected<PartFile, std::string> create(
      const std::filesystem::path& path, std::optional<mode_t> mode = {});

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  ~PartFile();  // closes; the ".part" stays unless committed or discarded

  // Appends every byte, again after interrupted or partial writes.
  [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);
  // Empties the file to start over.
  [[nodiscard]] std::expected<void, std::string> truncate();
  // Closes and renames the ".part" over the path.
  [[nodiscard]] std::expected<void, std::string> commit();
  // Closes and removes the ".part".
  void discard();

  [[nodiscard]] const std::filesystem::path& part_path() const { return part_; }

 private:
  PartFile(std::filesystem::path path, std::filesystem::path part, int fd);
  void close_fd();

  std::filesystem::path path_;
  std::filesystem::path part_;
  int fd_ = -1;
};

}  // namespace vantori
