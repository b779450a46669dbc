// Writes a whole file through a partial file of its own beside it and a rename, so readers see
// the old file or the whole new one, and two writers of one file each put in place the bytes
// they wrote. Any thread; one PartFile belongs to one thread at a time.
#pragma once

#include <sys/types.h>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files/unique_fd.hpp"

namespace vantori {

// Creates the missing parent folders, writes a partial file of its own beside `path` (mode
// `mode` when given, from its creation; PartFile::create) and renames it over `path`. A failure
// leaves the old file untouched and removes the partial file.
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::optional<mode_t> mode = {});
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::string_view bytes,
                                                          std::optional<mode_t> mode = {});

// Tells whether a name is one of the destinations that a partial file must never take.
using ReservedName = std::function<bool(const std::filesystem::path&)>;

// A partial file beside `path`, written piece by piece and renamed over `path` by commit().
// Its name is ".<name>.<16 hexadecimal digits>.part", random, never a name that exists, so no
// other writer of `path` (another thread or launcher) and no other file can share it; the name
// is cut to its first 200 bytes to stay a valid file name. It is created exclusively, never
// through a symbolic link, with its final mode (0666 before the mask when none is given), and
// held with an exclusive advisory lock from its creation until it is renamed or removed, so a
// clean-up of leftovers (remove_unless_locked) leaves it alone. The missing parent folders are
// made first. Two ways:
// - create: the way of write_file. The partial files of `path` that ended writes left, and the
//   "<path>.part" of older launchers, are removed first unless someone still writes them.
// - create_hidden: never a name that `reserved` holds either, so no other download's
//   destination can be its name, whatever the names that a list holds ("a.jar" and
//   "a.jar.part" in one list). Leftovers are the caller's (download_all removes them). Where
//   the system has files without a name, the file has none until commit(), which names it
//   `path` in one step, or, when something stands at `path`, gives it its partial name (locked
//   first) and renames it over: nobody sees it half written, and a crash leaves nothing.
// Error texts are write_file's: the system's text alone for the parent folders, "{}: {}" with
// the partial path for creating and writing, with `path` for the rename. Going out of scope
// closes the file and leaves it: only commit() and discard() take it away.
class PartFile {
 public:
  [[nodiscard]] static std::expected<PartFile, std::string> create(
      const std::filesystem::path& path, std::optional<mode_t> mode = {});
  [[nodiscard]] static std::expected<PartFile, std::string> create_hidden(
      const std::filesystem::path& path, const ReservedName& reserved);
  // create_hidden's file as it is where the system has no files without a name: named from its
  // creation, and locked.
  [[nodiscard]] static std::expected<PartFile, std::string> create_hidden_named(
      const std::filesystem::path& path, const ReservedName& reserved);

  // Appends every byte, again after interrupted or partial writes.
  [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);
  // Empties the file to start over.
  [[nodiscard]] std::expected<void, std::string> truncate();
  // Closes and renames the partial file over the path.
  [[nodiscard]] std::expected<void, std::string> commit();
  // Closes and removes the partial file.
  void discard();

  [[nodiscard]] const std::filesystem::path& part_path() const { return part_; }

 private:
  PartFile(std::filesystem::path path, std::filesystem::path part, UniqueFd fd, UniqueFd lock,
           bool unnamed = false)
      : path_(std::move(path)),
        part_(std::move(part)),
        fd_(std::move(fd)),
        lock_(std::move(lock)),
        unnamed_(unnamed) {}
  [[nodiscard]] std::expected<void, std::string> commit_unnamed();
  [[nodiscard]] static std::expected<PartFile, std::string> create_named(
      const std::filesystem::path& path, const ReservedName& reserved, std::optional<mode_t> mode);
  [[nodiscard]] static std::expected<PartFile, std::string> opened(
      const std::filesystem::path& path, std::filesystem::path part,
      std::expected<UniqueFd, std::error_code> fd, std::optional<mode_t> mode, UniqueFd lock = {});

  std::filesystem::path path_;
  std::filesystem::path part_;
  UniqueFd fd_;
  UniqueFd lock_;         // holds the file's lock; let go only once the name is given up
  bool unnamed_ = false;  // no name until commit(); part_ is the one it takes to replace a file
};

// The destination name of a hidden partial file's name (".a.jar.0123456789abcdef.part" gives
// "a.jar"); none for any other name or for a destination name that was cut.
[[nodiscard]] std::optional<std::string_view> hidden_part_owner(std::string_view entry);

}  // namespace vantori
