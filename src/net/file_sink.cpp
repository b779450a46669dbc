/*
 * Writes a body into a partial file that is opened only when the first piece arrives, then renames
 * it into place on commit. restart empties that file before a retry, and the text of any failed
 * create or write is kept in write_error_ for the caller.
 */
#include "net/file_sink.hpp"

#include <utility>

namespace vantori {

bool FileSink::open() {
  auto file = reserved_ ? PartFile::create_hidden(path_, reserved_) : PartFile::create(path_);
  if (!file) {
    write_error_ = std::move(file.error());
    return false;
  }
  file_ = std::move(*file);
  return true;
}

bool FileSink::restart() {
  size_ = 0;
  if (!file_) return true;
  auto emptied = file_->truncate();
  if (!emptied) write_error_ = std::move(emptied.error());
  return emptied.has_value();
}

bool FileSink::take(std::string_view piece) {
  if (!file_ && !open()) return false;
  auto written = file_->write(piece);
  if (!written) {
    write_error_ = std::move(written.error());
    return false;
  }
  size_ += piece.size();
  return true;
}

std::expected<void, std::string> FileSink::commit() {
  // An empty body never opened a file, so commit opens one here; the empty destination is still
  // created.
  if (!file_ && !open()) return std::unexpected(write_error_);
  auto committed = file_->commit();
  if (committed) file_.reset();
  return committed;
}

void FileSink::discard() {
  if (file_) file_->discard();
  file_.reset();
}

}  // namespace vantori
