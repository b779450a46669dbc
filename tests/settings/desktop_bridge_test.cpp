// The folder dialog and the opener run as separate programs found in PATH; these tests put
// small stand-in scripts first in PATH and check what the launcher hands them.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "net/desktop_services.hpp"
#include "net/https_address.hpp"
#include "support/eventually.hpp"
#include "support/fixtures.hpp"
#include "support/runaway_children.hpp"

namespace vantori {
namespace {

struct Child {
  pid_t pid = 0;
  std::vector<std::string> arguments;  // its command line, its program's name first
};

// This process's children that have not ended.
std::vector<Child> running_children() {
  std::vector<Child> children;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;                      // it has just ended
    std::istringstream fields(text.substr(text.rfind(')') + 1));  // the name may hold anything
    char state = '?';
    pid_t parent = 0;
    if (!(fields >> state >> parent) || parent != ::getpid() || state == 'Z' || state == 'X')
      continue;
    std::ifstream cmdline(it->path() / "cmdline");
    const std::string all{std::istreambuf_iterator<char>(cmdline), {}};
    Child child{static_cast<pid_t>(std::stoi(name)), {}};
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t nul = std::min(all.find('\0', at), all.size());
      child.arguments.push_back(all.substr(at, nul - at));
      at = nul + 1;
    }
    children.push_back(std::move(child));
  }
  return children;
}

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

// What a server chose is opened only as a web address. The stand-in opener waits, without a
// child of its own, so that every opener started is still there to be seen when the call
// returns (the opener is started before it does).
TEST_F(DesktopBridgeTest, ServerAddressesOpenOnlyAsWebAddresses) {
  const auto gate = bin_.path() / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  write_script("xdg-open", "read line < '" + gate.string() + "'\n");
  const auto opener = (bin_.path() / "xdg-open").string();
  const std::pair<std::string, bool> cases[] = {
      {"http://x", true},
      {"https://vantori.example/evento?id=1&a=b", true},
      {"HTTPS://X/", true},
      {"Http://x:8080/a", true},
      {"file:///etc/passwd", false},
      {"file:/Applications/Calculator.app", false},
      {"javascript:alert(1)", false},
      {"ftp://x/y", false},
      {"ssh://x", false},
      {"/Applications/Calculator.app", false},
      {"Calculator.app", false},
      {"-a", false},
      {"--help", false},
      {" http://x", false},
      {"http://x y", false},
      {"http://x\n", false},
      {"", false},
      {"http:", false},
      {"http://", false},
      {"https:", false},
      {"http:/x", false},
      {"http:x", false},
      {std::string("https://x\0y", 11), false},
  };
  for (const auto& [address, web] : cases) {
    SCOPED_TRACE("address: \"" + address + "\"");
    EXPECT_EQ(is_web_address(address), web);
    open_web_address(address);
    // An argument ends at a NUL byte: that is all a started opener would have been given.
    const std::string given = address.substr(0, address.find('\0'));
    std::size_t openers = 0;
    for (const Child& child : running_children()) {
      if (child.arguments.size() == 3 && child.arguments[1] == opener &&
          child.arguments[2] == given)
        ++openers;
    }
    EXPECT_EQ(openers, web ? 1U : 0U);
  }
  for (const Child& child : running_children()) {
    if (child.arguments.size() > 1 && child.arguments[1] == opener) ::kill(child.pid, SIGKILL);
  }
}

TEST_F(DesktopBridgeTest, OpenWithoutOpenerIsSilent) {
  ::setenv("PATH", bin_.path().c_str(), 1);
  open_url("/tmp");  // nothing to run: nothing happens, nothing thrown
  SUCCEED();
}

}  // namespace
}  // namespace vantori
