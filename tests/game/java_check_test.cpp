#include "game/java_check.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "net/write_file.hpp"
#include "support/fixtures.hpp"

namespace vantori {
namespace {

using test::TempDir;

std::filesystem::path script(const TempDir& dir, const std::string& body, mode_t mode = 0755) {
  const auto path = dir.path() / "bin" / "java";
  EXPECT_TRUE(write_file(path, std::string_view(body)));
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(CheckJava, VersionOnStandardErrorIsSuccess) {
  TempDir dir;
  const auto java = script(dir,
                           "#!/bin/sh\n[ \"$1\" = -version ] || exit 9\n"
                           "echo 'openjdk version \"17.0.8\"' >&2\necho out\n");
  EXPECT_TRUE(check_java(java));
  // The last component is replaced by "java".
  EXPECT_TRUE(check_java(java.parent_path() / "anything"));
}

TEST(CheckJava, StandardInputIsEmpty) {
  TempDir dir;
  const auto java = script(dir, "#!/bin/sh\nread line && exit 1\nexit 0\n");
  EXPECT_TRUE(check_java(java));
}

TEST(CheckJava, AFailingJavaGivesItsFirstErrorLine) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"#!/bin/sh\nprintf 'Error: bad class file\\r\\nsecond line\\n' >&2\nexit 1\n",
       "Java no arranca: Error: bad class file"},
      {"#!/bin/sh\nexit 2\n", "Java no arranca: "},
      {"#!/bin/sh\nprintf 'no line feed' >&2\nexit 1\n", "Java no arranca: no line feed"},
      {"#!/bin/sh\nprintf 'bad \\377 byte\\n' >&2\nexit 1\n",
       "Java no arranca: bad \xEF\xBF\xBD byte"},
      {"#!/bin/sh\necho killed >&2\nkill -9 $$\n", "Java no arranca: killed"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto result = check_java(script(dir, c.body));
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(CheckJava, ProgramsThatCannotStart) {
  TempDir dir;
  const auto missing = dir.path() / "runtime" / "bin" / "java";
  auto result = check_java(missing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Java no encontrado (" + missing.string() +
                                "): No such file or directory. Borra la carpeta runtime y vuelve "
                                "a Jugar.");

  const auto not_executable = script(dir, "#!/bin/sh\nexit 0\n", 0644);
  result = check_java(not_executable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Java no encontrado (" + not_executable.string() +
                                "): Permission denied. Borra la carpeta runtime y vuelve a Jugar.");
}

}  // namespace
}  // namespace vantori
