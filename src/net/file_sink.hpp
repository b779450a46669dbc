// A response body written into a partial file of its own beside its path as it arrives and
// renamed over the path when whole, so memory does not grow with the body. One thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/write_file.hpp"

namespace vantori {

class FileSink {
 public:
  // Through a partial file of its own, as write_file (PartFile::create): the leftovers of ended
  // writes of `path` go first.
  explicit FileSink(std::filesystem::path path) : path_(std::move(path)) {}
  // Through a partial file whose name `reserved` does not hold (PartFile::create_hidden): what
  // the downloader uses, whose lists may name anything and which removes leftovers itself.
  FileSink(std::filesystem::path path, ReservedName reserved)
      : path_(std::move(path)), reserved_(std::move(reserved)) {}
  // What was not committed goes with the sink: no partial file outlives its writer.
  ~FileSink() { discard(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Starts the body over, for each request sent; false when the file cannot be emptied.
  [[nodiscard]] bool restart();
  // Appends one piece; the file is made with the first one. False when the disk refuses.
  [[nodiscard]] bool take(std::string_view piece);

  // write_file's text of a failed create or write; empty while all is well.
  [[nodiscard]] const std::string& write_error() const { return write_error_; }
  // Bytes of the body so far.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Renames the whole body into place (an empty body has no file yet); once done, the sink
  // holds no file.
  [[nodiscard]] std::expected<void, std::string> commit();
  // An unchecked or refused body is not left behind; a committed one is not touched.
  void discard();

 private:
  bool open();

  std::filesystem::path path_;
  ReservedName reserved_;         // empty: PartFile::create
  std::optional<PartFile> file_;  // none before the first piece and after the commit
  std::uint64_t size_ = 0;
  std::string write_error_;
};

}  // namespace vantori
