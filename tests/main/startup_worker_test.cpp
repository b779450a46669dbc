// The start-up worker against real local servers: the update check (the failing and refused
// roads; the successful one runs in a stand-in program, see self_update_test.cpp), the ad
// slots and the optional-mod list of the pack in use.
#include "main/startup_worker.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "images/fetch_texture.hpp"
#include "net/write_file.hpp"
#include "settings/settings_file.hpp"
#include "support/optional_pack.hpp"
#include "support/png_picture.hpp"
#include "support/tls_server.hpp"
#include "support/worker_test.hpp"

namespace vantori {
namespace {

using test::keys;

// Builds on WorkerTest. It adds a TLS server whose certificate is added to the trusted roots and a
// temporary HOME, so that settings_folder() lands in a test folder. It also clears VANTORI_SHOT so
// that the update check runs. TearDown puts HOME back and clears VANTORI_SHOT again.
class StartupWorker : public test::WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    Config c = config();
    // The certificate's contents become extra roots, so the worker's https downloads from the TLS
    // server are accepted.
    c.extra_roots = test::read_file(tls.certificate());
    set_config(c);
    if (const char* old = std::getenv("HOME")) old_home = old;
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("VANTORI_SHOT");
  }
  void TearDown() override {
    ::setenv("HOME", old_home.c_str(), 1);
    ::unsetenv("VANTORI_SHOT");
    WorkerTest::TearDown();
  }

  void run(std::optional<std::string> code = std::nullopt) {
    // The worker runs to its end on the test thread. The optional code plays the role of a stored
    // event code.
    startup_worker(StartupInput{install.path(), std::move(code), shared, gui});
  }

  [[nodiscard]] std::string status() const {
    // Reads status_text under the shared lock, so the TLS handler can call it from a server thread
    // while the worker runs.
    return shared->with_lock([](SharedFields& s) { return s.status_text; });
  }

  // The update file, or a partial file of it, in the settings folder.
  [[nodiscard]] static bool update_file_left() {
    constexpr std::string_view k_update = "launcher-update.tmp";
    std::error_code ec;
    // The error_code overloads mean a missing settings folder ends the loop and returns false
    // instead of throwing.
    for (std::filesystem::directory_iterator it(settings_folder(), ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // A match is the file itself, a name that starts with "launcher-update.tmp.", or a name that
      // hidden_part_owner maps back to it. Together these catch partial download files.
      if (name == k_update || name.starts_with(std::string(k_update) + ".") ||
          hidden_part_owner(name) == k_update) {
        return true;
      }
    }
    return false;
  }

  // Declared before the server, so its threads are joined before the folders go.
  test::TempDir home;
  // Holds HOME as it was before SetUp, so TearDown can restore it.
  std::string old_home;
  test::TlsServer tls;
};

TEST_F(StartupWorker, UpdateCheckTable) {
  // The new program's download always fails here, so no test replaces this test program; the
  // handler records the status line the player sees while it runs.
  // The handler runs on a server thread: the lock orders its write before the test's read.
  std::mutex seen_mutex;
  std::string status_during_download;
  // Reads the recorded line under the same mutex the handler writes it under.
  const auto seen = [&] {
    std::lock_guard lock(seen_mutex);
    return status_during_download;
  };
  tls.on("/Vantori", [&](const httplib::Request&, httplib::Response& res) {
    // The status is read before taking seen_mutex, so the handler holds only one lock at a time.
    const std::string now = status();
    std::lock_guard lock(seen_mutex);
    status_during_download = now;
    // A 404 with the body "gone" produces the failure line "HTTP 404: gone" that the cases expect.
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  const std::string https = tls.url("/Vantori");
  // The same path on the plain server is counted so that no case ever downloads over http.
  const std::string http = server.url("/Vantori");
  struct Case {
    std::string latest;         // body of latest.json; "404" = not served
    std::string version_shown;  // empty: no update is attempted
  };
  // Any version other than "0.0.3" updates, including the older "0.0.2" and "0.0.3 " with a
  // trailing space. Extra keys such as linux are ignored. An http, relative or ftp address, a
  // missing or null macos entry, a numeric version, a top-level array, invalid JSON and a 404 all
  // skip the update.
  const Case cases[] = {
      {R"({"version":"0.0.3","macos":")" + https + R"("})", ""},
      {R"({"version":"0.0.2","macos":")" + https + R"("})", "0.0.2"},
      {R"({"version":"0.0.3 ","macos":")" + https + R"("})", "0.0.3 "},
      {R"({"version":"0.0.4","macos":")" + https + R"(","linux":"x"})", "0.0.4"},
      {R"({"version":"0.0.4","macos":")" + http + R"("})", ""},
      {R"({"version":"0.0.4"})", ""},
      {R"({"version":"0.0.4","macos":null})", ""},
      {R"({"version":4,"macos":")" + https + R"("})", ""},
      {R"({"version":"0.0.4","macos":"/Vantori"})", ""},
      {R"({"version":"0.0.4","macos":"ftp://127.0.0.1/Vantori"})", ""},
      {R"(["0.0.4",")" + https + R"("])", ""},
      {"not json", ""},
      {"404", ""},
  };
  for (const auto& c : cases) {
    // Each case starts from empty shared state, so an earlier case's status line cannot leak in.
    fresh_state();
    {
      std::lock_guard lock(seen_mutex);
      status_during_download.clear();
    }
    // Only the plain server's counts are reset. TLS requests are compared against the count taken
    // before the run.
    server.reset_counts();
    if (c.latest == "404") {
      server.serve("/launcher/latest.json", "missing", "text/plain", 404);
    } else {
      server.serve("/launcher/latest.json", c.latest, "application/json");
    }
    const auto downloads_before = tls.request_count("/Vantori");
    run();
    if (c.version_shown.empty()) {
      EXPECT_EQ(status(), "") << c.latest;
      EXPECT_EQ(tls.request_count("/Vantori"), downloads_before) << c.latest;
    } else {
      // The handler saw the "Actualizando" line the worker sets before downloading. After the 404
      // the line shows the failure instead.
      EXPECT_EQ(seen(), "Actualizando launcher a v" + c.version_shown + "...") << c.latest;
      EXPECT_EQ(status(), "No se pudo actualizar el launcher: HTTP 404: gone") << c.latest;
    }
    EXPECT_EQ(server.request_count("/Vantori"), 0u) << "never over http: " << c.latest;
    EXPECT_FALSE(update_file_left()) << c.latest;
    // One ads.json request shows the worker carried on after the check, whatever its outcome.
    EXPECT_EQ(server.request_count("/launcher/ads.json"), 1u) << "start-up goes on";
  }
}

TEST_F(StartupWorker, ScreenshotRunsSkipTheUpdateCheck) {
  // Version "9" would start an update if the check ran.
  server.serve("/launcher/latest.json", R"({"version":"9","macos":")" + tls.url("/V") + R"("})");
  ::setenv("VANTORI_SHOT", "", 1);
  run();
  EXPECT_EQ(server.request_count("/launcher/latest.json"), 0u);
  EXPECT_EQ(server.request_count("/launcher/ads.json"), 1u);
  EXPECT_EQ(status(), "");
}

TEST_F(StartupWorker, UnwritableSettingsFolderFailsTheUpdateAndLeavesNoFile) {
  tls.on("/Vantori", [](const httplib::Request&, httplib::Response& res) {
    // A non-empty download, so the failure comes from writing it rather than from the download.
    res.set_content("#!/bin/sh\n", "application/octet-stream");
  });
  server.serve("/launcher/latest.json",
               R"({"version":"0.0.4","macos":")" + tls.url("/Vantori") + R"("})");
  // "Library" is a file, so the settings folder cannot be made.
  ASSERT_TRUE(write_file(home.path() / "Library", std::string_view("x")));
  run();
  EXPECT_TRUE(status().starts_with("No se pudo actualizar el launcher: ")) << status();
  // Something follows the prefix, so the failure reason is shown rather than left blank.
  EXPECT_GT(status().size(), std::string("No se pudo actualizar el launcher: ").size());
  // The download happened once. The failure came afterwards, when the settings folder could not be
  // made.
  EXPECT_EQ(tls.request_count("/Vantori"), 1u);
  EXPECT_FALSE(update_file_left());
}

TEST_F(StartupWorker, AdSlotTable) {
  server.serve("/left.png", test::png_picture(4, 2), "image/png");
  server.serve("/right.png", test::png_picture(2, 3), "image/png");
  // Served as image/png but not decodable, so its slot keeps its title and shows no texture.
  server.serve("/text.png", "not a picture", "image/png");
  const auto left = server.url("/left.png");
  const auto right = server.url("/right.png");
  struct Case {
    std::string ads;    // body of ads.json; "404" = not served
    std::string slot0;  // "-" = empty slot, else "texture|title|url"
    std::string slot1;
    // How many repaints the worker asked the GUI for during one run.
    int repaints;
  };
  // An absent slot key, or a null slot, leaves the slot empty ("-"). A non-object slot or wrong
  // field types give a slot with empty title and url. An unusable picture keeps the title. Any
  // parsed JSON, even an array, leads to one repaint. Invalid JSON or a 404 lead to none.
  const Case cases[] = {
      {R"({"left":{"image":")" + left +
           R"(","title":"Servidor","url":"https://a"},)"
           R"("right":{"image":")" +
           right + R"(","title":"Tienda","url":"https://b"}})",
       "ad-left 4x2|Servidor|https://a", "ad-right 2x3|Tienda|https://b", 1},
      {R"({"left":{"title":"Sin foto","url":"https://a"},"right":{"title":"Otra"}})",
       "none|Sin foto|https://a", "none|Otra|", 1},
      {R"({"right":{"image":")" + right + R"(","title":"T","url":"u"}})", "-", "ad-right 2x3|T|u",
       1},
      {R"({"left":null,"right":{"title":"R"}})", "-", "none|R|", 1},
      {R"({"left":{"image":")" + server.url("/text.png") +
           R"(","title":"Roto"},)"
           R"("right":{"image":")" +
           server.url("/missing.png") + R"(","title":"Falta"}})",
       "none|Roto|", "none|Falta|", 1},
      {R"({"left":5,"right":"text"})", "none||", "none||", 1},
      {R"({"left":{"image":7,"title":["x"],"url":false}})", "none||", "-", 1},
      {R"({"other":{}})", "-", "-", 1},
      {R"([{"left":{}}])", "-", "-", 1},
      {"not json", "-", "-", 0},
      {"404", "-", "-", 0},
  };
  auto describe = [](const std::optional<AdSlot>& slot) {
    if (!slot) return std::string("-");
    // A loaded picture is described by its texture name and size, for example "ad-left 4x2" for
    // the 4x2 picture in the left slot.
    std::string texture = "none";
    if (slot->texture) {
      texture = slot->texture->name() + " " + std::to_string(slot->texture->width()) + "x" +
                std::to_string(slot->texture->height());
    }
    return texture + "|" + slot->title + "|" + slot->url;
  };
  for (const auto& c : cases) {
    fresh_state();
    if (c.ads == "404") {
      server.serve("/launcher/ads.json", "missing", "text/plain", 404);
    } else {
      server.serve("/launcher/ads.json", c.ads, "application/json");
    }
    run();  // no latest.json and no pack: only the ads can ask for a repaint
    shared->with_lock([&](SharedFields& s) {
      EXPECT_EQ(describe(s.ads[0]), c.slot0) << c.ads;
      EXPECT_EQ(describe(s.ads[1]), c.slot1) << c.ads;
    });
    // repaints is atomic because the worker may update it from other threads.
    EXPECT_EQ(gui->repaints.load(), c.repaints) << c.ads;
  }
}

// An ad picture that never ends is a failed download at the picture bound: the slot shows
// without a picture and start-up goes on.
TEST_F(StartupWorker, EndlessAdPictureStopsAtThePictureBound) {
  // The returned counter holds how many bytes the endless response has sent so far.
  const auto sent = serve_endless_picture("/endless.png");
  server.serve("/launcher/ads.json",
               R"({"left":{"image":")" + server.url("/endless.png") + R"(","title":"Sin fin"}})",
               "application/json");
  test::serve_optional_pack(server, "/pack", {"one"});
  run();
  shared->with_lock([](SharedFields& s) {
    ASSERT_TRUE(s.ads[0]);
    EXPECT_FALSE(s.ads[0]->texture);
    EXPECT_EQ(s.ads[0]->title, "Sin fin");
    EXPECT_EQ(keys(s.optional_mods), test::optional_mod_paths({"one"})) << "start-up goes on";
  });
  EXPECT_EQ(server.request_count("/endless.png"), 1u) << "no retry";
  // The bytes sent stay below the picture limit plus socket slack, so the download stopped near
  // the limit instead of running on.
  EXPECT_LT(sent->load(), config().picture_limit + test::k_socket_slack);
  // A direct fetch_picture of the same address fails with this error string, so the worker saw the
  // same failure.
  EXPECT_EQ(fetch_picture(server.url("/endless.png")),
            std::unexpected(std::string("Maximum file size exceeded")));
}

// What escapes one step (here the ad picture's upload running out of memory) drops that step
// alone: the process lives and the next step still runs.
TEST_F(StartupWorker, WhatEscapesAStepEndsOnlyThatStep) {
  // The fixture's GUI is replaced before run(), so the worker is built with this one.
  gui = std::make_shared<test::OutOfMemoryGui>(1);
  server.serve("/left.png", test::png_picture(4, 2), "image/png");
  server.serve("/launcher/ads.json",
               R"({"left":{"image":")" + server.url("/left.png") + R"(","title":"A"}})",
               "application/json");
  test::serve_optional_pack(server, "/pack", {"one"});
  run();
  shared->with_lock([](SharedFields& s) {
    // The slot is left empty, not pictureless: the whole ad step was dropped.
    EXPECT_FALSE(s.ads[0]);
    EXPECT_EQ(keys(s.optional_mods), test::optional_mod_paths({"one"}));
    // The escaped failure leaves neither a status line nor an error text.
    EXPECT_EQ(s.status_text, "");
    EXPECT_FALSE(s.error_text);
  });
}

TEST_F(StartupWorker, StoredEventIsRedeemedAndApplied) {
  test::serve_optional_pack(server, "/pack", {"community"});
  test::serve_optional_pack(server, "/ev/summer", {"alpha", "beta"});
  server.serve("/ev.png", test::png_picture(2, 2), "image/png");
  // The redeem answer names an id, a picture and its own pack. The texture name and mod list
  // checked below come from these fields.
  const nlohmann::json event = {{"id", "summer_25"},
                                {"name", "Verano"},
                                {"image", server.url("/ev.png")},
                                {"pack", {{"url", server.url("/ev/summer/pack.toml")}}}};
  server.on("POST", "/v1/redeem", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(event.dump(), "application/json");
  });
  // "abcd" is passed as a code that is already stored, so the worker redeems it at start-up.
  run("abcd");
  shared->with_lock([](SharedFields& s) {
    ASSERT_TRUE(s.active_event);
    EXPECT_EQ(s.active_event->first.id, "summer_25");
    ASSERT_TRUE(s.active_event->second);
    // The event picture's texture is named "event-" followed by the event id.
    EXPECT_EQ(s.active_event->second->name(), "event-summer_25");
    // The event pack's mods are listed in place of the community pack's.
    EXPECT_EQ(keys(s.optional_mods), test::optional_mod_paths({"alpha", "beta"}));
    EXPECT_FALSE(s.new_event_code) << "the code is already stored";
    EXPECT_FALSE(s.busy);
  });
  // The community pack is never fetched while an event applies.
  EXPECT_EQ(server.request_count("/pack/pack.toml"), 0u);
}

TEST_F(StartupWorker, RefusedStoredEventLoadsNoList) {
  test::serve_optional_pack(server, "/pack", {"community"});
  // Each refusal status is tried in turn. None of them applies the event or falls back to the
  // community list, and none shows an error.
  for (const int status : {404, 410, 500}) {
    fresh_state();
    server.on("POST", "/v1/redeem",
              [=](const httplib::Request&, httplib::Response& res) { res.status = status; });
    run("abcd");
    shared->with_lock([&](SharedFields& s) {
      EXPECT_FALSE(s.active_event) << status;
      EXPECT_TRUE(s.optional_mods.empty()) << status;
      EXPECT_FALSE(s.error_text) << status;
      EXPECT_EQ(s.status_text, "") << status;
    });
  }
  EXPECT_EQ(server.request_count("/pack/pack.toml"), 0u);
}

TEST_F(StartupWorker, WithoutEventTheCommunityListIsLoaded) {
  test::serve_optional_pack(server, "/pack", {"one", "two"});
  run();
  shared->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.active_event);
    EXPECT_EQ(keys(s.optional_mods), test::optional_mod_paths({"one", "two"}));
  });
  // Without a stored code the worker never calls redeem.
  EXPECT_EQ(server.request_count("/v1/redeem"), 0u);
  // Loading the community list writes no pack-state.json into the install folder.
  EXPECT_FALSE(std::filesystem::exists(install.path() / "pack-state.json"));
}

}  // namespace
}  // namespace vantori
