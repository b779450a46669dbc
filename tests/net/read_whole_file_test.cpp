#include "net/read_whole_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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
  std::string bytes("a\0b\xff\n", 5);
  bytes += std::string(200000, 'x');  // more than one read
  ASSERT_TRUE(write_file(dir.path() / "f", bytes));
  EXPECT_EQ(read_whole_file(dir.path() / "f"), bytes);
  ASSERT_TRUE(write_file(dir.path() / "empty", std::string_view()));
  EXPECT_EQ(read_whole_file(dir.path() / "empty"), "");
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
    const auto read = read_whole_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error(), c.text) << c.path;
  }
}

TEST(ReadWholeFile, RefusesAtOnceWhatIsNotARegularFile) {
  for (const auto kind : NonRegularFile::kinds()) {
    SCOPED_TRACE(NonRegularFile::name(kind));
    TempDir dir;
    const fs::path path = dir.path() / "launcher.json";
    NonRegularFile file(kind, path);
    if (!file.made()) continue;
    std::expected<std::string, std::string> read;
    EXPECT_TRUE(test::returns_within(
        std::chrono::seconds(10), [&] { read = read_whole_file(path); }, [&] { file.release(); }));
    const std::string failure =
        read ? "read " + std::to_string(read->size()) + " bytes" : read.error();
    EXPECT_EQ(failure, kind == NonRegularFile::Kind::folder
                           ? "Is a directory"
                           : path.string() + ": no es un archivo normal");
  }
}

}  // namespace
}  // namespace vantori
