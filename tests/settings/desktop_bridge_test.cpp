// The folder dialog and the opener run as separate programs found in PATH; these tests put
// small stand-in scripts first in PATH and check what the launcher hands them.
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "net/desktop_services.hpp"
#include "support/eventually.hpp"
#include "support/fixtures.hpp"
#include "support/runaway_children.hpp"

namespace vantori {
namespace {

class DesktopBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin_.path().string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    processes_.end_all();
    ::setenv("PATH", old_path_.c_str(), 1);
  }

  void write_script(const std::string& name, const std::string& body) {
    const auto path = bin_.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::filesystem::path out() const { return bin_.path() / "out.txt"; }

  test::TempDir bin_;
  std::string old_path_;
  test::RecordedProcesses processes_{bin_.path() / "pids"};
};

TEST_F(DesktopBridgeTest, ChosenFolderGetsTheSuffixAndArgumentsAreSeparate) {
  write_script("zenity", "for a in \"$@\"; do echo \"$a\" >> '" + out().string() +
                             "'; done\necho /home/p/Juegos\n");
  EXPECT_EQ(pick_install_folder("/home/p/start dir"),
            std::filesystem::path("/home/p/Juegos/Vantori"));
  EXPECT_EQ(test::read_file(out()),
            "--file-selection\n--directory\n--title=Carpeta donde instalar Vantori\n"
            "--filename=/home/p/start dir/\n");
}

TEST_F(DesktopBridgeTest, EmptyStartFolderPresetsNothing) {
  write_script("zenity", "for a in \"$@\"; do echo \"$a\" >> '" + out().string() +
                             "'; done\necho /x/Vantori\n");
  EXPECT_EQ(pick_install_folder(""), std::filesystem::path("/x/Vantori"));
  EXPECT_EQ(test::read_file(out()).find("--filename"), std::string::npos);
}

TEST_F(DesktopBridgeTest, DialogHoldsItsPipeOnlyOnItsStandardOutput) {
  // Descriptors of the dialog's process that lead to the same pipe as its standard output.
  write_script("zenity",
               "pipe=$(readlink /proc/$$/fd/1); n=0\n"
               "for f in /proc/$$/fd/*; do [ \"$(readlink \"$f\")\" = \"$pipe\" ] && "
               "n=$((n+1)); done\necho $n > '" +
                   out().string() + "'\necho /x\n");
  EXPECT_EQ(pick_install_folder(""), std::filesystem::path("/x/Vantori"));
  EXPECT_EQ(test::read_file(out()), "1\n");
}

// The dialog has ended, but a process it left in a session of its own still holds its output:
// the answer comes with the dialog's end, long before that process's.
TEST_F(DesktopBridgeTest, DialogAnswersWhenItEndsNotWhenItsOutputCloses) {
  using namespace std::chrono_literals;
  write_script("zenity", "setsid " + processes_.recorded("sleep 100") + " &\necho /x/Vantori\n");
  const auto chosen = test::call_within([] { return pick_install_folder("/tmp"); }, 30s,
                                        [&] { processes_.end_all(); });
  processes_.end_all();
  ASSERT_TRUE(chosen) << "the dialog did not return within 30 s of its end";
  EXPECT_EQ(*chosen, std::filesystem::path("/x/Vantori"));
}

TEST_F(DesktopBridgeTest, AnswerWithANulByteIsRefused) {
  write_script("zenity", "printf '/x\\0y\\n'\n");
  const auto chosen = pick_install_folder("/tmp");
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error(), "El selector de carpetas falló: su respuesta no es una ruta.");
}

TEST_F(DesktopBridgeTest, CancelGivesNone) {
  write_script("zenity", "exit 1\n");
  EXPECT_EQ(pick_install_folder("/tmp"), std::nullopt);
}

TEST_F(DesktopBridgeTest, MissingDialogProgramGivesNone) {
  ::setenv("PATH", bin_.path().c_str(), 1);  // no zenity anywhere
  EXPECT_EQ(pick_install_folder("/tmp"), std::nullopt);
}

TEST_F(DesktopBridgeTest, DialogThatPrintsWithoutEndIsEndedWithAShortText) {
  using namespace std::chrono_literals;
  // Lines of a path without end, and one line without end.
  const std::string bodies[] = {
      "exec " + processes_.recorded("yes /x") + "\n",
      processes_.recorded("yes x") + " | " + processes_.recorded("tr -d '\\n'") + "\n",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    write_script("zenity", processes_.record_line() + body);
    test::reset_peak_resident();
    const std::size_t peak_before = test::peak_resident_bytes();
    const auto chosen = test::call_within([] { return pick_install_folder("/tmp"); }, 30s,
                                          [&] { processes_.end_all(); });
    const std::size_t growth = test::peak_resident_bytes() - peak_before;
    if (!chosen) {
      ADD_FAILURE() << "the dialog did not return within 30 s; its processes were killed";
      continue;
    }
    ASSERT_FALSE(*chosen);
    EXPECT_EQ(chosen->error(), "El selector de carpetas falló: escribió más de 64 KiB.");
    EXPECT_LT(growth, 64U << 20) << "peak resident size grew by " << growth << " bytes";
    EXPECT_TRUE(test::eventually([&] { return processes_.running().empty(); }, 10s))
        << processes_.running().size() << " of its processes still run";
    processes_.end_all();
  }
}

TEST_F(DesktopBridgeTest, OpenPassesTheTextAsOneArgumentWithoutAShell) {
  write_script("xdg-open", "printf '%s|%s' \"$#\" \"$1\" > '" + out().string() + ".tmp' && mv '" +
                               out().string() + ".tmp' '" + out().string() + "'\n");
  const std::string target = "https://example.com/a b?x=1&y=$(touch /tmp/never);'\"";
  open_url(target);
  (void)test::eventually([&] { return std::filesystem::exists(out()); }, std::chrono::seconds(5),
                         std::chrono::milliseconds(10));
  EXPECT_EQ(test::read_file(out()), "1|" + target);
}

TEST_F(DesktopBridgeTest, OpenWithoutOpenerIsSilent) {
  ::setenv("PATH", bin_.path().c_str(), 1);
  open_url("/tmp");  // nothing to run: nothing happens, nothing thrown
  SUCCEED();
}

}  // namespace
}  // namespace vantori
