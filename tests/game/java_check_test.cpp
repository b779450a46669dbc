/*
 * Tests check_java by writing a small shell script as bin/java in a temporary folder and checking
 * whether the result is success or an exact error text. The cases cover a Java that starts, one
 * that fails with output on its error stream, one that cannot be run at all, and one that never
 * ends. The bounds fixture lowers java_check_limit through set_config, has every long-lived
 * command record its pid so it can be killed, and measures peak resident memory. TearDown ends
 * recorded processes and restores the default config so one case cannot leak into the next.
 */
#include "game/java_check.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "net/write_file.hpp"
#include "state/config.hpp"
#include "support/eventually.hpp"
#include "support/fixtures.hpp"
#include "support/runaway_children.hpp"

namespace vantori {
namespace {

using test::TempDir;

// Writes `body` to dir/bin/java and applies `mode`; the default 0755 makes it runnable, while 0644
// is how the Permission denied case is made. The chmod result is not checked.
std::filesystem::path script(const TempDir& dir, const std::string& body, mode_t mode = 0755) {
  const auto path = dir.path() / "bin" / "java";
  EXPECT_TRUE(write_file(path, std::string_view(body)));
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(CheckJava, AJavaThatStartsIsNoFailure) {
  // The first script exits 9 unless its first argument is -version, so a success here shows that
  // check_java passes -version. The second writes 2097152 bytes (2 MiB) to each stream.
  const char* const bodies[] = {
      "#!/bin/sh\n[ \"$1\" = -version ] || exit 9\n"
      "echo 'openjdk version \"17.0.8\"' >&2\necho out\n",
      // Far more than is kept, on both streams.
      "#!/bin/sh\nhead -c 2097152 /dev/zero | tr '\\0' x >&2\n"
      "head -c 2097152 /dev/zero | tr '\\0' '\\n'\n",
  };
  for (const char* body : bodies) {
    TempDir dir;
    const auto java = script(dir, body);
    EXPECT_TRUE(check_java(java)) << body;
    // The last component is replaced by "java".
    EXPECT_TRUE(check_java(java.parent_path() / "anything")) << body;
  }
}

TEST(CheckJava, StandardInputIsEmpty) {
  TempDir dir;
  // The script exits 1 only if `read` gets a line, so a success shows that the child's standard
  // input gives nothing to read.
  const auto java = script(dir, "#!/bin/sh\nread line && exit 1\nexit 0\n");
  EXPECT_TRUE(check_java(java));
}

TEST(CheckJava, AFailingJavaGivesItsFirstErrorLine) {
  struct Case {
    const char* body;
    const char* expected;
  };
  // The failure text is "Java no arranca: " followed by the first error line. A trailing "\r\n" is
  // cut whole, a plain exit 2 with no output leaves the text empty, and output without a line feed
  // is taken entire. The invalid byte \377 comes back as the UTF-8 replacement character, and a
  // process killed by signal 9 still counts as a failure and keeps what it wrote first.
  const Case cases[] = {
      {"#!/bin/sh\nprintf 'Error: bad class file\\r\\nsecond line\\n' >&2\nexit 1\n",
       "Java no arranca: Error: bad class file"},
      {"#!/bin/sh\nexit 2\n", "Java no arranca: "},
      {"#!/bin/sh\nprintf 'no line feed' >&2\nexit 1\n", "Java no arranca: no line feed"},
      {"#!/bin/sh\nprintf 'bad \\377 byte\\n' >&2\nexit 1\n",
       "Java no arranca: bad \xEF\xBF\xBD byte"},
      {"#!/bin/sh\necho killed >&2\nkill -9 $$\n", "Java no arranca: killed"},
      // Far more than is kept, after the first line, on both streams.
      {"#!/bin/sh\necho 'Error: first' >&2\nhead -c 2097152 /dev/zero | tr '\\0' x >&2\n"
       "head -c 2097152 /dev/zero\nexit 3\n",
       "Java no arranca: Error: first"},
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
  // A program that cannot be run at all gives a different prefix, the path in parentheses and the
  // system's error message.
  EXPECT_EQ(result.error(), "Java no encontrado (" + missing.string() +
                                "): No such file or directory. Borra la carpeta runtime y vuelve "
                                "a Jugar.");

  const auto not_executable = script(dir, "#!/bin/sh\nexit 0\n", 0644);
  result = check_java(not_executable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Java no encontrado (" + not_executable.string() +
                                "): Permission denied. Borra la carpeta runtime y vuelve a Jugar.");
}

// A Java that never ends, flooding its output or not, is ended with its whole group at the limit,
// having taken little memory, with a short text.
class CheckJavaBounds : public ::testing::Test {
 protected:
  void TearDown() override {
    processes_.end_all();
    set_config(default_config());
  }

  TempDir dir_;
  // Declared after dir_, so it is constructed after dir_, whose path it uses for the pid file.
  test::RecordedProcesses processes_{dir_.path() / "pids"};
};

TEST_F(CheckJavaBounds, RunawayJavaIsEndedWithAShortText) {
  using namespace std::chrono_literals;
  const std::string hung =
      "Java no responde: no terminó en 2 s. Borra la carpeta runtime y vuelve a Jugar.";
  struct Case {
    const char* what;
    std::string body;  // after "#!/bin/sh\n" and the line that records the script
    std::chrono::milliseconds limit;
    const std::string& expected;
  };
  // Commands wrapped in processes_.recorded() write their pid, and `exec` keeps the script's pid.
  // The last case closes both streams and keeps running, so end of output alone must not end the
  // wait.
  const Case cases[] = {
      {"floods its error stream without a line feed",
       processes_.recorded("yes x") + " | " + processes_.recorded("tr -d '\\n'") + " >&2\n", 2s,
       hung},
      {"floods its standard output", "exec " + processes_.recorded("yes openjdk") + "\n", 2s, hung},
      {"never ends, nor what it started",
       processes_.recorded("sleep 1000") + " &\nexec sleep 1000\n", 2s, hung},
      {"closes its output and runs on", "exec >&- 2>&- sleep 1000\n", 2s, hung},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Config limited = default_config();
    limited.java_check_limit = c.limit;
    set_config(limited);
    const auto java = script(dir_, "#!/bin/sh\n" + processes_.record_line() + c.body);
    // Peak resident size is reset before each case so `growth` measures this call alone; the check
    // allows less than 64U << 20 = 67108864 bytes.
    test::reset_peak_resident();
    const std::size_t peak_before = test::peak_resident_bytes();
    // If check_java has not returned after 30 s, the third callable kills the recorded processes
    // and `result` is empty.
    const auto result =
        test::call_within([java] { return check_java(java); }, 30s, [&] { processes_.end_all(); });
    const std::size_t growth = test::peak_resident_bytes() - peak_before;
    if (!result) {
      ADD_FAILURE() << "check_java did not return within 30 s; its processes were killed";
      continue;
    }
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), c.expected);
    EXPECT_LT(growth, 64U << 20) << "peak resident size grew by " << growth << " bytes";
    // Polls for up to 10 s until no recorded process remains, which shows that the whole process
    // group was ended and not just the script.
    EXPECT_TRUE(test::eventually([&] { return processes_.running().empty(); }, 10s))
        << processes_.running().size() << " of its processes still run";
    processes_.end_all();
  }
}

// Java has ended, but a process it left in a session of its own (out of reach of the group)
// still holds its streams: the check answers with Java's end, long before that process's.
TEST_F(CheckJavaBounds, AnswersWhenJavaEndsNotWhenItsStreamsClose) {
  using namespace std::chrono_literals;
  struct Case {
    const char* end;
    std::optional<std::string> expected_failure;
  };
  const Case cases[] = {
      {"echo 'openjdk version \"17.0.8\"' >&2\nexit 0\n", std::nullopt},
      {"echo 'Error: first' >&2\nexit 3\n", "Java no arranca: Error: first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    // setsid puts `sleep 100` in a new session with the script's streams still open, so the check
    // must answer when the script exits, not when its streams close.
    const auto java =
        script(dir_, "#!/bin/sh\nsetsid " + processes_.recorded("sleep 100") + " &\n" + c.end);
    const auto result =
        test::call_within([java] { return check_java(java); }, 30s, [&] { processes_.end_all(); });
    // Ends the detached sleep at once so it does not outlive the case.
    processes_.end_all();
    if (!result) {
      ADD_FAILURE() << "check_java did not return within 30 s of Java's end";
      continue;
    }
    if (!c.expected_failure) {
      EXPECT_TRUE(*result) << result->error();
    } else {
      ASSERT_FALSE(*result);
      EXPECT_EQ(result->error(), *c.expected_failure);
    }
  }
}

}  // namespace
}  // namespace vantori
