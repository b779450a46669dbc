#include "net/write_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>

#include <fmt/format.h>

#include "platform/files/file_lock.hpp"
#include "platform/files/new_file.hpp"
#include "text/system_error_text.hpp"

namespace vantori {

namespace {

constexpr const char* k_part_suffix = ".part";
constexpr std::size_t k_random_digits = 16;
// The longest destination name carried whole in its hidden partial file's name, which must
// stay within the 255 bytes of a file name; longer ones carry their first bytes.
constexpr std::size_t k_name_room = 200;
// Names tried before giving up; only a folder full of planted names gets near it.
constexpr int k_name_tries = 32;

std::string failure(const std::filesystem::path& path, int error) {
  return fmt::format("{}: {}", path.string(), system_error_text(error));
}

std::expected<void, std::string> create_parents(const std::filesystem::path& path) {
  if (const auto parent = path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}

// Whether a creation failed for want of the folders above the file.
bool missing_folder(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// Only a name apart: the exclusive creation and the listed names are what keep it to itself.
// One generator for each thread, seeded once: a random source is slow to open (on a virtual
// machine each opening goes through the host), and downloads name thousands of files.
std::uint64_t random_number() {
  thread_local std::mt19937_64 generator = [] {
    std::uint64_t seed = 0;
    try {
      std::random_device source;
      seed = (std::uint64_t{source()} << 32) ^ source();
    } catch (const std::exception&) {
      // No random source: the clock and this thread's stack still tell the threads apart.
      seed =
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          reinterpret_cast<std::uintptr_t>(&seed);
    }
    return std::mt19937_64(seed);
  }();
  return generator();
}

// Whether the open file `fd` still has a name: a clean-up of leftovers removes a file only while
// it holds the file's lock, so a writer that got the lock after it sees no link left. Writers
// never rename one another's files, so a file with a link is still at the name it was made with.
bool still_linked(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// The partial files of `path` that ended writes left (a crash, a power cut, an older launcher's
// "<path>.part"), unless someone holds one locked and is still writing it.
void remove_leftovers(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::string older = name + k_part_suffix;
  std::error_code ec;
  const std::filesystem::path folder = path.parent_path();
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().native();
    if (entry == older || hidden_part_owner(entry) == name) remove_unless_locked(it->path());
  }
}

// ".<name>.<16 random hexadecimal digits>.part".
std::string hidden_name(const std::string& name) {
  return fmt::format(".{}.{:0{}x}{}", name, random_number(), k_random_digits, k_part_suffix);
}

}  // namespace

std::optional<std::string_view> hidden_part_owner(std::string_view entry) {
  const std::size_t suffix = std::strlen(k_part_suffix);
  const std::size_t tail = 1 + k_random_digits + suffix;  // ".<digits>.part"
  if (entry.size() <= 1 + tail || !entry.starts_with('.') || !entry.ends_with(k_part_suffix)) {
    return std::nullopt;
  }
  const std::string_view name = entry.substr(1, entry.size() - 1 - tail);
  const std::string_view digits =
      entry.substr(entry.size() - suffix - k_random_digits, k_random_digits);
  if (entry[1 + name.size()] != '.' ||
      digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return std::nullopt;
  }
  // A name cut short could be the start of another one.
  if (name.size() >= k_name_room) return std::nullopt;
  return name;
}

std::expected<PartFile, std::string> PartFile::opened(const std::filesystem::path& path,
                                                      std::filesystem::path part,
                                                      std::expected<UniqueFd, std::error_code> fd,
                                                      std::optional<mode_t> mode, UniqueFd lock) {
  if (!fd) return std::unexpected(failure(part, fd.error().value()));
  PartFile file(path, std::move(part), std::move(*fd), std::move(lock));
  // The mask may have narrowed the creation mode; a given mode is exact.
  if (mode && ::fchmod(file.fd_.get(), *mode) != 0) {
    const int error = errno;
    file.discard();
    return std::unexpected(failure(file.part_, error));
  }
  return file;
}

std::expected<PartFile, std::string> PartFile::create(const std::filesystem::path& path,
                                                      std::optional<mode_t> mode) {
  remove_leftovers(path);
  return create_named(
      path, [](const std::filesystem::path&) { return false; }, mode);
}

std::expected<PartFile, std::string> PartFile::create_hidden(const std::filesystem::path& path,
                                                             const ReservedName& reserved) {
  // Without a name the file costs the folder one change (its naming) where a named one costs
  // two (its creation and the rename), under the folder's lock that every download into it
  // takes.
  const std::filesystem::path folder = path.parent_path();
  auto fd = create_unnamed_file(folder, 0666);
  if (!fd && missing_folder(fd.error())) {
    if (auto made = create_parents(path); !made) return std::unexpected(std::move(made.error()));
    fd = create_unnamed_file(folder, 0666);
  }
  if (!fd) return create_hidden_named(path, reserved);  // no such files here
  const std::string name = path.filename().native().substr(0, k_name_room);
  for (int tries = 0; tries < k_name_tries; ++tries) {
    auto part = folder / hidden_name(name);
    if (!reserved(part)) return PartFile(path, std::move(part), std::move(*fd), {}, true);
  }
  return std::unexpected(failure(folder / hidden_name(name), EEXIST));
}

std::expected<PartFile, std::string> PartFile::create_hidden_named(
    const std::filesystem::path& path, const ReservedName& reserved) {
  return create_named(path, reserved, std::nullopt);
}

std::expected<PartFile, std::string> PartFile::create_named(const std::filesystem::path& path,
                                                            const ReservedName& reserved,
                                                            std::optional<mode_t> mode) {
  const std::string name = path.filename().native().substr(0, k_name_room);
  std::filesystem::path part;
  std::expected<UniqueFd, std::error_code> fd =
      std::unexpected(std::make_error_code(std::errc::file_exists));
  UniqueFd lock;
  bool parents_made = false;
  for (int tries = 0; tries < k_name_tries; ++tries) {
    part = path.parent_path() / hidden_name(name);
    if (reserved(part)) continue;
    // Exclusive: a name that another job or anyone else holds is never shared.
    fd = create_new_file(part, mode.value_or(0666));
    // The folders are made only when they are missing: one that is there costs no look.
    if (!fd && missing_folder(fd.error()) && !parents_made) {
      parents_made = true;
      if (auto made = create_parents(path); !made) return std::unexpected(std::move(made.error()));
      fd = create_new_file(part, mode.value_or(0666));
    }
    if (!fd) {
      if (fd.error() != std::errc::file_exists) break;
      continue;
    }
    // Between its creation and its lock a clean-up may take the new file for a leftover: the
    // one that holds it removes it, and another name is tried. A file system without locks
    // refuses them to every clean-up too, so the file goes on unlocked there.
    auto held = lock_exclusively(fd->get());
    if (!held && held.error() != std::errc::resource_unavailable_try_again) break;
    if (held && still_linked(held->get())) {
      lock = std::move(*held);
      break;
    }
    fd = std::unexpected(std::make_error_code(std::errc::file_exists));
  }
  return opened(path, std::move(part), std::move(fd), mode, std::move(lock));
}

std::expected<void, std::string> PartFile::write(std::string_view bytes) {
  if (auto written = write_all(fd_.get(), bytes); !written) {
    return std::unexpected(failure(part_, written.error().value()));
  }
  return {};
}

std::expected<void, std::string> PartFile::truncate() {
  if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
    return std::unexpected(failure(part_, errno));
  }
  return {};
}

std::expected<void, std::string> PartFile::commit_unnamed() {
  auto linked = link_new_file(fd_.get(), path_);
  if (!linked && linked.error() == std::errc::file_exists) {
    // Something stands at the path: named beside it, locked as every named partial file is from
    // its naming on, then renamed over it in one step.
    auto held = lock_exclusively(fd_.get());
    if (held) lock_ = std::move(*held);
    linked = link_new_file(fd_.get(), part_);
    if (!linked) return std::unexpected(failure(part_, linked.error().value()));
    unnamed_ = false;
    return commit();
  }
  if (!linked) return std::unexpected(failure(path_, linked.error().value()));
  // A failure told only at the close means bytes that may not have arrived: not left in place.
  if (::close(fd_.release()) != 0 && errno != EINTR) {
    const int error = errno;
    ::unlink(path_.c_str());
    return std::unexpected(failure(part_, error));
  }
  return {};
}

std::expected<void, std::string> PartFile::commit() {
  if (unnamed_) return commit_unnamed();
  const int fd = fd_.release();
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(failure(part_, errno));
  // Still locked when the rename is refused: discard() removes the file first.
  if (std::rename(part_.c_str(), path_.c_str()) != 0) return std::unexpected(failure(path_, errno));
  lock_.reset();  // only once the partial name is given up
  return {};
}

void PartFile::discard() {
  fd_.reset();
  if (!unnamed_) ::unlink(part_.c_str());  // an unnamed file went with its descriptor
  lock_.reset();
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, std::optional<mode_t> mode) {
  auto file = PartFile::create(path, mode);
  if (!file) return std::unexpected(std::move(file.error()));
  auto written = file->write(bytes);
  if (written) written = file->commit();
  if (!written) file->discard();
  return written;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes,
                                            std::optional<mode_t> mode) {
  return write_file(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

}  // namespace vantori
