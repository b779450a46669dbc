// Locating the shared public fixtures and temporary folders for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace vantori::test {

// ../shared/fixtures beside the source tree.
[[nodiscard]] inline std::filesystem::path fixtures_dir() {
  return VANTORI_FIXTURES_DIR;
}

// Skips the current test with a clear message when the shared fixtures are absent.
#define VANTORI_REQUIRE_FIXTURES()                                                       \
  do {                                                                                   \
    if (!std::filesystem::is_directory(::vantori::test::fixtures_dir()))                 \
      GTEST_SKIP() << "shared fixtures not found at " << ::vantori::test::fixtures_dir() \
                   << " (../shared is absent)";                                          \
  } while (0)

// A fresh empty folder under the system's temporary folder, removed when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads a whole file as bytes (empty text when missing).
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// A file of `size` zero bytes at `path`, its folders made: a sparse file, which costs no disk
// however long, for files far beyond what any reader takes (64 GiB, say).
void write_sparse_file(const std::filesystem::path& path, std::uintmax_t size);

// Every regular file below `folder` (path relative to it) with its bytes; folders left out,
// nothing when `folder` is absent.
[[nodiscard]] std::map<std::string, std::string> files_below(const std::filesystem::path& folder);

}  // namespace vantori::test
