/*
 * Tests read_whole_file, which reads a file into a string up to an inclusive byte limit and
 * returns either the bytes or an error text. Files are made with write_file inside a TempDir. The
 * cases cover sizes at and above the limit, files whose reported size is wrong, system errors and
 * files that are not regular. Errors for too-long and non-regular files start with the path, while
 * system errors are the bare system text.
 */
#include "net/read_whole_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "net/write_file.hpp"
#include "support/fixtures.hpp"
#include "support/non_regular_file.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using test::NonRegularFile;
using test::TempDir;

TEST(ReadWholeFile, GivesEveryByte) {
  TempDir dir;
  // The length argument keeps the NUL and the bytes after it in the string.
  std::string bytes("a\0b\xff\n", 5);
  bytes += std::string(200000, 'x');  // more than one read
  ASSERT_TRUE(write_file(dir.path() / "f", bytes));
  EXPECT_EQ(read_whole_file(dir.path() / "f", bytes.size()), bytes);
  ASSERT_TRUE(write_file(dir.path() / "empty", std::string_view()));
  // A limit of 0 still allows a file of exactly 0 bytes.
  EXPECT_EQ(read_whole_file(dir.path() / "empty", 0), "");
}

// A file longer than the limit fails, whatever its size claims: a huge sparse file at once, a
// file whose size says 0 (the kernel's own files) once its reads pass the limit.
TEST(ReadWholeFile, FailsBeyondItsLimit) {
  constexpr std::size_t k_limit = 200000;  // more than one read
  TempDir dir;
  ASSERT_TRUE(write_file(dir.path() / "exact", std::string(k_limit, 'x')));
  ASSERT_TRUE(write_file(dir.path() / "over", std::string(k_limit + 1, 'x')));
  // 64 shifted left by 30 is 64 GiB, a size claim the read refuses without reading the file.
  test::write_sparse_file(dir.path() / "huge", std::uintmax_t{64} << 30);
  const fs::path unsized = "/proc/self/status";
  // This file reports size 0, so only the bytes actually read can show it is over 16.
  ASSERT_EQ(fs::file_size(unsized), 0U);
  struct Case {
    fs::path path;
    std::size_t limit;
    std::optional<std::size_t> size;  // none = too long
  };
  // "exact" passes at the limit and "over" fails one byte beyond it, so the limit is inclusive.
  const Case cases[] = {
      {dir.path() / "exact", k_limit, k_limit},
      {dir.path() / "over", k_limit, std::nullopt},
      {dir.path() / "huge", k_limit, std::nullopt},
      {unsized, 16, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = read_whole_file(c.path, c.limit);
    if (c.size) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->size(), *c.size);
    } else {
      ASSERT_FALSE(read) << read->size() << " bytes read";
      EXPECT_EQ(read.error(),
                c.path.string() + ": tiene más de " + std::to_string(c.limit) + " bytes");
    }
  }
}

// The text grows with the bytes read, not with the size the file claims.
TEST(ReadWholeFile, HoldsNoMoreThanItReads) {
  const fs::path oversized = "/sys/devices/system/cpu/online";  // claims 4096 bytes, holds a few
  std::error_code ec;
  if (fs::file_size(oversized, ec) != 4096)
    GTEST_SKIP() << oversized << " does not claim 4096 bytes";
  const auto read = read_whole_file(oversized, 1 << 20);
  ASSERT_TRUE(read) << read.error();
  ASSERT_LT(read->size(), 100U);
  // A capacity under 100 shows the string was not reserved to the claimed 4096 bytes.
  EXPECT_LT(read->capacity(), 100U);
}

TEST(ReadWholeFile, FailsWithTheSystemsTextInsteadOfThrowing) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.path() / "plain", std::string_view("x")));
  fs::create_directories(dir.path() / "folder");
  struct Case {
    fs::path path;
    const char* text;
  };
  const Case cases[] = {
      {dir.path() / "missing", "No such file or directory"},
      {dir.path() / "folder", "Is a directory"},
      {dir.path() / "plain" / "below", "Not a directory"},
  };
  for (const auto& c : cases) {
    const auto read = read_whole_file(c.path, 1024);
    ASSERT_FALSE(read) << c.path;
    // These errors are the system's text alone, with no path in front.
    EXPECT_EQ(read.error(), c.text) << c.path;
  }
}

TEST(ReadWholeFile, RefusesAtOnceWhatIsNotARegularFile) {
  for (const auto kind : NonRegularFile::kinds()) {
    SCOPED_TRACE(NonRegularFile::name(kind));
    TempDir dir;
    const fs::path path = dir.path() / "launcher.json";
    NonRegularFile file(kind, path);
    // Kinds this system cannot create are skipped.
    if (!file.made()) continue;
    std::expected<std::string, std::string> read;
    // The read has to come back within ten seconds instead of waiting on the special file.
    EXPECT_TRUE(test::returns_within(
        std::chrono::seconds(10), [&] { read = read_whole_file(path, 1024); },
        [&] { file.release(); }));
    const std::string failure =
        read ? "read " + std::to_string(read->size()) + " bytes" : read.error();
    EXPECT_EQ(failure, kind == NonRegularFile::Kind::folder
                           ? "Is a directory"
                           : path.string() + ": no es un archivo normal");
  }
}

}  // namespace
}  // namespace vantori
