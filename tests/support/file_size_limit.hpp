// A full disk for one test: while a FileSizeLimit lives, no file of this process grows past its
// bound; a write past it fails with "File too large" (EFBIG) instead of ending the process with
// SIGXFSZ. The bound holds for every thread of the process: only for tests that write nothing
// else meanwhile (no server writing files, say).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace vantori::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  struct sigaction signal_before_ {};
};

}  // namespace vantori::test
