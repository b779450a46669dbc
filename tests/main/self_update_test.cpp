// The whole self-update in a stand-in launcher copied into a temporary folder: it downloads the
// new program over https, replaces its own file, restarts it with its arguments and ends with 0.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/fixtures.hpp"
#include "support/test_server.hpp"
#include "support/tls_server.hpp"

namespace vantori {
namespace {

// The "new launcher": records the path it was started as and each argument on a line.
constexpr const char* k_new_program =
    "#!/bin/sh\n"
    "{ echo \"$0\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$VANTORI_STANDIN_RECORD\"\n";

class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    program = dir.path() / "app" / "Vantori";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(VANTORI_UPDATE_STANDIN, program);
    // An unusual mode, so the test sees that the replacement keeps it.
    std::filesystem::permissions(program, std::filesystem::perms(0751));
    tls.on("/Vantori", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(k_new_program, "application/octet-stream");
    });
    // The table in the start-up worker test shows that "0.0.3" asks for no update. 0.0.4 differs
    // from it, so this answer starts the update.
    server.serve("/launcher/latest.json",
                 R"({"version":"0.0.4","macos":")" + tls.url("/Vantori") + R"("})");
  }

  test::ChildResult run_standin(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::run_child(argv,
                           {{"HOME", (dir.path() / "home").string()},
                            {"VANTORI_SHOT", std::nullopt},
                            {"VANTORI_STANDIN_SERVER", server.url()},
                            {"VANTORI_STANDIN_ROOTS", tls.certificate().string()},
                            {"VANTORI_STANDIN_RECORD", (dir.path() / "record").string()}},
                           test::k_child_limit, test::GroupAtExit::await_output);
  }

  [[nodiscard]] std::filesystem::path settings_folder() const {
    // This is where the settings folder lands under the test HOME, and where the update's
    // temporary download would be left behind.
    return dir.path() / "home" / "Library" / "Application Support" / "VantoriLauncher";
  }

  [[nodiscard]] unsigned mode() const {
    struct stat st {};
    EXPECT_EQ(::stat(program.c_str(), &st), 0);
    // The mask keeps the permission and special bits (07777) and drops the file-type bits, so the
    // result compares directly with 0751.
    return st.st_mode & 07777;
  }

  test::TempDir dir;
  std::filesystem::path program;
  test::TlsServer tls;
  test::TestServer server;
};

TEST_F(SelfUpdate, ReplacesTheProgramAndRestartsItWithTheSameArguments) {
  // The arguments include one with a space, an empty one and one containing '=', so the restart
  // must pass each through unchanged and in order.
  const auto result = run_standin({"--autoplay", "two words", "", "--autoplay=x"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(test::read_file(program), k_new_program);
  EXPECT_EQ(mode(), 0751u);
  // The stand-in's output pipes stay open in the restarted program, so it has ended by now.
  EXPECT_EQ(test::read_file(dir.path() / "record"),
            program.string() + "\n[--autoplay]\n[two words]\n[]\n[--autoplay=x]\n");
  EXPECT_FALSE(std::filesystem::exists(settings_folder() / "launcher-update.tmp"));
  // Only the program itself is left in app/, with no ".new" copy or other leftover.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.parent_path()), {}), 1)
      << "no copy left beside the program";
}

// A symbolic link placed where the side copy (program + ".new") is made must be removed and
// replaced, never followed. Both a link to an existing file and a dangling link are tried.
TEST_F(SelfUpdate, ALinkWhereTheCopyGoesIsReplacedNotWrittenThrough) {
  auto copy = program;
  copy += ".new";
  const auto outside = dir.path() / "outside";
  const std::pair<const char*, bool> cases[] = {{"a link to a file elsewhere", true},
                                                {"a dangling link", false}};
  for (const auto& [name, target_exists] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(outside);
    if (target_exists) {
      std::ofstream(outside) << "outside";
      std::filesystem::permissions(outside, std::filesystem::perms(0600));
    }
    std::filesystem::copy_file(VANTORI_UPDATE_STANDIN, program,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms(0751));
    std::filesystem::create_symlink(outside, copy);

    const auto result = run_standin({});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_FALSE(std::filesystem::is_symlink(program));
    EXPECT_TRUE(std::filesystem::is_regular_file(program));
    EXPECT_EQ(test::read_file(program), k_new_program);
    EXPECT_EQ(mode(), 0751u);
    if (target_exists) {
      EXPECT_EQ(test::read_file(outside), "outside");
      struct stat st {};
      ASSERT_EQ(::stat(outside.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(outside)) << "nothing made through the link";
    }
    // symlink_status looks at the link itself rather than its target, so this proves the link at
    // the copy path is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(copy)));
  }
}

TEST_F(SelfUpdate, FailedReplacementKeepsTheProgramAndGoesOn) {
  // The copy beside the program cannot be made where a folder is in the way.
  auto copy = program;
  copy += ".new";
  // A non-empty folder now occupies the copy path.
  std::filesystem::create_directories(copy / "full");
  const auto before = test::read_file(program);
  const auto result = run_standin({"--autoplay"});
  // Exit status 3 means the worker returned instead of restarting the program, and stdout holds
  // the status line.
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_TRUE(result.out.starts_with("No se pudo actualizar el launcher: " + copy.string() + ": "))
      << result.out;
  EXPECT_EQ(test::read_file(program), before);
  EXPECT_EQ(mode(), 0751u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "record"));
  EXPECT_FALSE(std::filesystem::exists(settings_folder() / "launcher-update.tmp"));
  // ads.json was asked for exactly once, so the worker went on to the next start-up step after the
  // failed update.
  EXPECT_EQ(server.request_count("/launcher/ads.json"), 1u) << "start-up goes on";
}

TEST_F(SelfUpdate, EmptyDownloadIsAFailedDownload) {
  // An address that answers 200 with no bytes: nothing to run, so nothing is replaced.
  tls.on("/Vantori", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/octet-stream");
  });
  const auto before = test::read_file(program);
  const auto result = run_standin({"--autoplay"});
  EXPECT_EQ(result.exit_status, 3) << result.err;
  // An empty 200 response is reported with its own message, and no path or HTTP detail is added.
  EXPECT_EQ(result.out, "No se pudo actualizar el launcher: el archivo descargado está vacío");
  EXPECT_EQ(test::read_file(program), before);
  EXPECT_EQ(mode(), 0751u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "record"));
  EXPECT_FALSE(std::filesystem::exists(settings_folder() / "launcher-update.tmp"));
  EXPECT_EQ(server.request_count("/launcher/ads.json"), 1u) << "start-up goes on";
}

TEST_F(SelfUpdate, RedirectToPlainHttpFailsTheUpdate) {
  constexpr const char* k_evil = "#!/bin/sh\necho evil > \"$VANTORI_STANDIN_RECORD\"\n";
  server.serve("/evil", k_evil);
  // The https answer redirects to the plain server, so following it would mean downloading over
  // http.
  tls.on("/Vantori", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.url("/evil"));
  });
  const auto before = test::read_file(program);
  const auto result = run_standin({"--autoplay"});
  EXPECT_EQ(result.exit_status, 3) << result.err;
  // The error names the https address and carries libcurl's refusal of the http protocol. No
  // request reaches the plain server.
  EXPECT_EQ(result.out, "No se pudo actualizar el launcher: " + tls.url("/Vantori") +
                            ": Protocol \"http\" not supported or disabled in libcurl");
  EXPECT_EQ(test::read_file(program), before);
  EXPECT_EQ(mode(), 0751u);
  EXPECT_EQ(server.request_count("/evil"), 0u) << "nothing is asked over http";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "record"));
  EXPECT_FALSE(std::filesystem::exists(settings_folder() / "launcher-update.tmp"));
  EXPECT_EQ(server.request_count("/launcher/ads.json"), 1u) << "start-up goes on";
}

}  // namespace
}  // namespace vantori
