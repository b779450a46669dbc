#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "net/write_file.hpp"
#include "platform/file_lock.hpp"
#include "support/fixtures.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WriteFile, CreatesParentFoldersAndRenamesThePartFile) {
  TempDir dir;
  const fs::path target = dir.path() / "a" / "b" / "c.txt";
  ASSERT_TRUE(write_file(target, std::string_view("hola")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a"));
  EXPECT_EQ(read_file(target), "hola");
  EXPECT_FALSE(fs::exists(dir.path() / "a" / "b" / "c.txt.part"));
}

TEST(WriteFile, EmptyBodyGivesAnEmptyFile) {
  TempDir dir;
  const fs::path target = dir.path() / "empty";
  ASSERT_TRUE(write_file(target, std::span<const std::uint8_t>()));
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0U);
}

TEST(WriteFile, ReplacesAnExistingFile) {
  TempDir dir;
  const fs::path target = dir.path() / "f";
  ASSERT_TRUE(write_file(target, std::string_view("old contents")));
  ASSERT_TRUE(write_file(target, std::string_view("new")));
  EXPECT_EQ(read_file(target), "new");
}

TEST(WriteFile, GivenModeIsApplied) {
  TempDir dir;
  const fs::path target = dir.path() / "launcher.json";
  ASSERT_TRUE(write_file(target, std::string_view("{}"), 0600));
  EXPECT_EQ(mode_of(target), 0600U);
}

TEST(WriteFile, RefusedRenameNamesTheTargetAndKeepsThePartFile) {
  TempDir dir;
  const fs::path target = dir.path() / "folder";
  fs::create_directories(target / "inside");
  auto result = write_file(target, std::string_view("x"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), target.string() + ": Is a directory");
  EXPECT_EQ(read_file(target.string() + ".part"), "x");
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST(WriteFile, FailedPartFileNamesItAndLeavesTheOldFile) {
  TempDir dir;
  const fs::path target = dir.path() / "f";
  ASSERT_TRUE(write_file(target, std::string_view("old")));
  fs::create_directory(target.string() + ".part");  // the temporary file cannot be opened
  auto result = write_file(target, std::string_view("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), target.string() + ".part: Is a directory");
  EXPECT_EQ(read_file(target), "old");
}

TEST(WriteFile, ParentThatIsAFileGivesTheSystemTextAlone) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.path() / "plain", std::string_view("x")));
  auto result = write_file(dir.path() / "plain" / "sub" / "f", std::string_view("y"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Not a directory");
}

TEST(WriteFile, LinkPlantedAtThePartFileIsReplacedNotFollowed) {
  for (const std::optional<mode_t> mode : {std::optional<mode_t>(0600), std::optional<mode_t>()}) {
    TempDir dir;
    const fs::path victim = dir.path() / "victim";
    ASSERT_TRUE(write_file(victim, std::string_view("victim"), 0644));
    const fs::path target = dir.path() / "launcher.json";
    fs::create_symlink(victim, target.string() + ".part");
    ASSERT_TRUE(write_file(target, std::string_view("tokens"), mode));
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_EQ(mode_of(victim), 0644U);
    EXPECT_EQ(read_file(target), "tokens");
    EXPECT_FALSE(fs::is_symlink(target));
    if (mode) {
      EXPECT_EQ(mode_of(target), *mode);
    }
  }
}

TEST(WriteFile, DescriptorToAStalePartFileNeverSeesTheNewBytes) {
  TempDir dir;
  const fs::path target = dir.path() / "launcher.json";
  const std::string part = target.string() + ".part";
  ASSERT_TRUE(write_file(part, std::string_view("stale")));
  const int held = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(write_file(target, std::string_view("tokens"), 0600));
  char buffer[16] = {};
  const ssize_t n = ::pread(held, buffer, sizeof buffer, 0);
  ::close(held);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "stale");
  EXPECT_EQ(read_file(target), "tokens");
}

TEST(PartFile, TruncateStartsOverAndDiscardRemovesThePart) {
  TempDir dir;
  const fs::path target = dir.path() / "f";
  auto file = PartFile::create(target);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->write("first try"));
  ASSERT_TRUE(file->truncate());
  ASSERT_TRUE(file->write("second"));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(target), "second");

  auto other = PartFile::create(target);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->write("unwanted"));
  other->discard();
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  EXPECT_EQ(read_file(target), "second");
}

// A hidden partial file is held locked while it is written: a clean-up of leftovers leaves it
// until it is renamed into place, and removes it once its writer is gone. What nobody holds, a
// plain file or a link in a partial file's name, goes at once.
TEST(PartFile, AHiddenPartialFileIsRemovedOnlyWhenNobodyWritesIt) {
  TempDir dir;
  const fs::path target = dir.path() / "a.jar";
  const auto nothing_reserved = [](const fs::path&) { return false; };
  auto file = PartFile::create_hidden(target, nothing_reserved);
  ASSERT_TRUE(file) << file.error();
  const fs::path part = file->part_path();
  ASSERT_TRUE(file->write("half"));
  EXPECT_FALSE(remove_unless_locked(part));
  ASSERT_TRUE(fs::exists(part));
  ASSERT_TRUE(file->write(" and the rest"));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(target), "half and the rest");

  {
    auto left = PartFile::create_hidden(target, nothing_reserved);
    ASSERT_TRUE(left);
    ASSERT_TRUE(left->write("an ended run's"));
  }  // its writer gone: the file stays, unlocked
  const fs::path plain = dir.path() / ".a.jar.0123456789abcdef.part";
  std::ofstream(plain) << "plain";
  const fs::path link = dir.path() / ".a.jar.fedcba9876543210.part";
  fs::create_symlink(target, link);
  std::size_t removed = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path() != target) removed += remove_unless_locked(entry.path()) ? 1 : 0;
  }
  EXPECT_EQ(removed, 3U);
  EXPECT_EQ(test::files_below(dir.path()),
            (std::map<std::string, std::string>{{"a.jar", "half and the rest"}}));
}

}  // namespace
}  // namespace vantori
