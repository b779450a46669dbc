#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "net/file_sink.hpp"
#include "net/write_file.hpp"
#include "platform/files/file_lock.hpp"
#include "support/file_size_limit.hpp"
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
  EXPECT_EQ(test::files_below(dir.path()),
            (std::map<std::string, std::string>{{"a/b/c.txt", "hola"}}));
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

// Whether `error` is "{partial file}: {cause}" for a partial file beside `target`.
bool names_a_partial_file(const std::string& error, const fs::path& target,
                          std::string_view cause) {
  const std::string folder = target.parent_path().string() + "/";
  const std::string tail = std::string(": ") + std::string(cause);
  if (!error.starts_with(folder) || !error.ends_with(tail)) return false;
  const std::string name = error.substr(folder.size(), error.size() - folder.size() - tail.size());
  return hidden_part_owner(name) == target.filename().string();
}

// A write that fails takes its partial file away, however often it is tried: no half-written
// file (holding an account's first bytes, say) is left beside the file, and the old one stays.
TEST(WriteFile, AFailedWriteLeavesNothingBesideTheFile) {
  struct Case {
    const char* name;
    bool full_disk;  // the disk takes four bytes of the file only
    std::function<void(const fs::path& target)> prepare;
    std::function<bool(const std::string& error, const fs::path& target)> expected;
    std::map<std::string, std::string> after;  // the whole folder
  };
  const Case cases[] = {
      {"a full disk: the partial file is named",
       true,
       [](const fs::path& target) { ASSERT_TRUE(write_file(target, std::string_view("old"))); },
       [](const std::string& error, const fs::path& target) {
         return names_a_partial_file(error, target, "File too large");
       },
       {{"launcher.json", "old"}}},
      {"a folder in place of the file: the file is named",
       false,
       [](const fs::path& target) {
         fs::create_directories(target);
         std::ofstream(target / "kept") << "kept";
       },
       [](const std::string& error, const fs::path& target) {
         return error == target.string() + ": Is a directory";
       },
       {{"launcher.json/kept", "kept"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.path() / "launcher.json";
    c.prepare(target);
    for (int save = 0; save < 2; ++save) {
      std::expected<void, std::string> result;
      {
        std::optional<test::FileSizeLimit> disk;
        if (c.full_disk) disk.emplace(4);
        result = write_file(target, std::string_view("{\"account\": \"tokens\"}"), 0600);
      }
      ASSERT_FALSE(result);
      EXPECT_TRUE(c.expected(result.error(), target)) << result.error();
      EXPECT_EQ(test::files_below(dir.path()), c.after);
    }
  }
}

// What stood where an older launcher put its partial file, a folder even, is no writer's: it
// stops no write.
TEST(WriteFile, AFolderNamedLikeAnOlderPartialFileStopsNoWrite) {
  TempDir dir;
  const fs::path target = dir.path() / "f";
  ASSERT_TRUE(write_file(target, std::string_view("old")));
  fs::create_directories(target.string() + ".part/inside");
  ASSERT_TRUE(write_file(target, std::string_view("new")));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_TRUE(fs::is_directory(target.string() + ".part/inside"));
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
  EXPECT_EQ(test::files_below(dir.path()), (std::map<std::string, std::string>{{"f", "second"}}));
}

// Two writers of one file at once (two saves of the settings, say): each commit puts in place
// the bytes its own writer wrote, never the other's file, empty or half written; in either
// order of the commits.
TEST(PartFile, OverlappingWritesOfOnePathEachCommitTheirOwnBytes) {
  for (const bool first_commits_first : {true, false}) {
    SCOPED_TRACE(first_commits_first ? "the first writer commits first" : "the second does");
    TempDir dir;
    const fs::path target = dir.path() / "launcher.json";
    auto first = PartFile::create(target, 0600);
    auto second = PartFile::create(target, 0600);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(first->write("the first writer's bytes"));
    PartFile& early = first_commits_first ? *first : *second;
    PartFile& late = first_commits_first ? *second : *first;
    const std::string early_bytes = first_commits_first ? "the first writer's bytes" : "second";
    const std::string late_bytes = first_commits_first ? "second" : "the first writer's bytes";
    if (!first_commits_first) {
      ASSERT_TRUE(second->write("second"));
    }
    ASSERT_TRUE(early.commit());
    EXPECT_EQ(read_file(target), early_bytes);
    if (first_commits_first) {
      ASSERT_TRUE(second->write("second"));
    }
    ASSERT_TRUE(late.commit());
    EXPECT_EQ(test::files_below(dir.path()),
              (std::map<std::string, std::string>{{"launcher.json", late_bytes}}));
    EXPECT_EQ(mode_of(target), 0600U);
  }
}

// A sink dropped before its commit (an empty answer after a broken-off one, say) takes its
// partial file with it; a committed one leaves its file in place.
TEST(FileSink, WhatIsNotCommittedGoesWithTheSink) {
  TempDir dir;
  const fs::path target = dir.path() / "launcher-update.tmp";
  {
    FileSink dropped(target);
    ASSERT_TRUE(dropped.take("half a program"));
    ASSERT_TRUE(dropped.restart());
  }
  EXPECT_TRUE(test::files_below(dir.path()).empty());
  {
    FileSink kept(target);
    ASSERT_TRUE(kept.take("a program"));
    ASSERT_TRUE(kept.commit());
  }
  EXPECT_EQ(test::files_below(dir.path()),
            (std::map<std::string, std::string>{{"launcher-update.tmp", "a program"}}));
}

// The partial files that ended writes left (a crash, a power cut) go with the next write of
// their file, and so does the plain "<file>.part" of older launchers; a file still being written
// and another file's leftovers stay.
TEST(WriteFile, LeftoversOfEndedWritesGoWithTheNextWrite) {
  TempDir dir;
  const fs::path target = dir.path() / "pack-state.json";
  {
    auto ended = PartFile::create(target);
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_TRUE(ended->write("an ended write's"));
  }  // its writer gone: the file stays, unlocked
  auto writing = PartFile::create(target);
  ASSERT_TRUE(writing) << writing.error();
  ASSERT_TRUE(writing->write("still being written"));
  std::ofstream(target.string() + ".part") << "an older launcher's";
  const std::string other = ".other.json.0123456789abcdef.part";
  std::ofstream(dir.path() / other) << "another file's";

  ASSERT_TRUE(write_file(target, std::string_view("new")));
  EXPECT_EQ(test::files_below(dir.path()),
            (std::map<std::string, std::string>{
                {"pack-state.json", "new"},
                {writing->part_path().filename().string(), "still being written"},
                {other, "another file's"}}));
  ASSERT_TRUE(writing->commit());
  EXPECT_EQ(test::files_below(dir.path()),
            (std::map<std::string, std::string>{{"pack-state.json", "still being written"},
                                                {other, "another file's"}}));
}

// A hidden partial file is held locked while it is written: a clean-up of leftovers leaves it
// until it is renamed into place, and removes it once its writer is gone. What nobody holds, a
// plain file or a link in a partial file's name, goes at once.
TEST(PartFile, AHiddenPartialFileIsRemovedOnlyWhenNobodyWritesIt) {
  TempDir dir;
  const fs::path target = dir.path() / "a.jar";
  const auto nothing_reserved = [](const fs::path&) { return false; };
  auto file = PartFile::create_hidden_named(target, nothing_reserved);
  ASSERT_TRUE(file) << file.error();
  const fs::path part = file->part_path();
  ASSERT_TRUE(file->write("half"));
  EXPECT_FALSE(remove_unless_locked(part));
  ASSERT_TRUE(fs::exists(part));
  ASSERT_TRUE(file->write(" and the rest"));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(target), "half and the rest");

  {
    auto left = PartFile::create_hidden_named(target, nothing_reserved);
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

// A download's partial file, where the system has files without a name, is seen by nobody
// while it is written: the folder holds only what was there, whether the file is then put in
// place (over a present file too), discarded or dropped by a writer that ended.
TEST(PartFile, AHiddenPartialFileIsNotInTheFolderWhileWritten) {
  enum class End { Commit, Discard, Drop };
  struct Case {
    const char* name;
    std::optional<std::string> present;  // "a.jar" before the write
    End end;
    std::map<std::string, std::string> after;
  };
  const Case cases[] = {
      {"put in place", {}, End::Commit, {{"a.jar", "new"}}},
      {"put in place over a present file", "old", End::Commit, {{"a.jar", "new"}}},
      {"discarded", "old", End::Discard, {{"a.jar", "old"}}},
      {"its writer gone", {}, End::Drop, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.path() / "a.jar";
    std::map<std::string, std::string> before;
    if (c.present) {
      std::ofstream(target) << *c.present;
      before["a.jar"] = *c.present;
    }
    {
      auto file = PartFile::create_hidden(target, [](const fs::path&) { return false; });
      ASSERT_TRUE(file) << file.error();
      ASSERT_TRUE(file->write("new"));
      EXPECT_EQ(test::files_below(dir.path()), before);
      if (c.end == End::Commit) {
        ASSERT_TRUE(file->commit());
      } else if (c.end == End::Discard) {
        file->discard();
      }
    }
    EXPECT_EQ(test::files_below(dir.path()), c.after);
  }
}

}  // namespace
}  // namespace vantori
