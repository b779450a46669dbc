// A response body written into "<path>.part" as it arrives and renamed over the path when
// whole, so memory does not grow with the body. One thread at a time.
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
  explicit FileSink(std::filesystem::path path) : path_(std::move(path)) {}

  // Starts the body over, for each request sent; false when the file cannot be emptied.
  [[nodiscard]] bool restart();
  // Appends one piece; the file is made with the first one. False when the disk refuses.
  [[nodiscard]] bool take(std::string_view piece);

  // write_file's text of a failed create or write; empty while all is well.
  [[nodiscard]] const std::string& write_error() const { return write_error_; }
  // Bytes of the body so far.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Renames the whole body into place (an empty body has no file yet).
  [[nodiscard]] std::expected<void, std::string> commit();
  // An unchecked or refused body is not left behind.
  void discard();

 private:
  bool open();

  std::filesystem::path path_;
  std::optional<PartFile> file_;
  std::uint64_t size_ = 0;
  std::string write_error_;
};

}  // namespace vantori
