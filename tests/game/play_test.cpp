// The Play road from an empty install folder to a started game, against local servers for every
// service and a stand-in "java".
#include "game/play.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth/token_chain.hpp"
#include "game/install_game.hpp"
#include "game/play_account.hpp"
#include "game/play_world.hpp"
#include "game/status_log.hpp"
#include "net/download_all.hpp"
#include "net/http.hpp"
#include "net/write_file.hpp"
#include "pack/pack_info.hpp"
#include "pack/pack_state.hpp"
#include "settings/settings_file.hpp"
#include "support/eventually.hpp"
#include "support/served_pack.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using test::PlayWorld;
using test::StatusLog;
using Strings = std::vector<std::string>;

// error_text must equal this whenever the token endpoint's answer carries an "error" key, whatever
// the HTTP status or the key's value. Two failure rows compare against it word for word.
constexpr const char* k_expired = "Tu sesión de Microsoft expiró, vuelve a iniciar sesión.";

// A StatusCallback that records each line and also shows it, as the product's does.
struct RecordedStatus {
  StatusLog log;
  // This is the product's callback over the world's shared state and GUI, so status_text and
  // repaints change as in a real run.
  StatusCallback forward;
  // The lambda captures `this`, so a RecordedStatus must stay where it is while run_play can still
  // call this callback.
  StatusCallback callback;
  explicit RecordedStatus(PlayWorld& w) {
    forward = status_callback(w.shared, *w.gui);
    callback = [this, record = log.callback()](const std::string& text, float fraction) {
      record(text, fraction);
      forward(text, fraction);
    };
  }
  // The lines with counters folded into "(…)" and repeats dropped.
  [[nodiscard]] Strings phases() const {
    // The pattern matches a trailing " (n/m)" counter. For example, "Descargando Minecraft (3/20)"
    // becomes "Descargando Minecraft (…)", so any number of progress lines fold into one phase.
    static const std::regex counter(R"( \(\d+/\d+\)$)");
    Strings out;
    for (const auto& text : log.texts()) {
      std::string phase = std::regex_replace(text, counter, " (…)");
      // Only adjacent repeats are dropped, so a phase that comes back after another one is listed
      // again.
      if (out.empty() || out.back() != phase) out.push_back(phase);
    }
    return out;
  }
};

// The tests pick expires_at relative to now to land on either side of the refresh threshold.
MicrosoftAccount expiring_account(std::uint64_t expires_at) {
  return {"OldName", "old-uuid", "old-access", "old-refresh", expires_at};
}

std::map<std::string, std::string> recorded_installed(const fs::path& state) {
  return read_pack_state(state).installed;
}

// This builds the installed map pack-state.json should hold for a set of wanted files: each path
// mapped to its digest.
std::map<std::string, std::string> digests_of(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> out;
  // Plain index files carry the index's sha256; mods their meta file's sha1.
  for (const auto& [path, body] : files) {
    out[path] = test::digest_for(path.starts_with("config/") ? "sha256" : "sha1", body);
  }
  return out;
}

// A refresh happens when fewer than 601 seconds remain. now+601 keeps the token, now+600, now+599,
// now and 0 (long past) refresh it, and an offline account never refreshes.
TEST(PlayAccount, RefreshWithinSixHundredSeconds) {
  const std::uint64_t now = 1'700'000'000;
  struct Case {
    Account account;
    bool refreshed;
  };
  const Case cases[] = {
      {expiring_account(now + 601), false}, {expiring_account(now + 600), true},
      {expiring_account(now + 599), true},  {expiring_account(now), true},
      {expiring_account(0), true},          {OfflineAccount{"Alex"}, false},
  };
  for (const auto& c : cases) {
    const auto* ms = std::get_if<MicrosoftAccount>(&c.account);
    // The streamed expiry identifies a failing case; offline accounts print 0.
    EXPECT_EQ(needs_refresh(c.account, now), c.refreshed) << (ms ? ms->expires_at : 0);
  }
}

TEST(Play, OfflineRoadFromAnEmptyFolderThenASecondPlayDownloadsNothing) {
  PlayWorld w;
  RecordedStatus status(w);
  const PlayRequest request = w.request(OfflineAccount{"Alex"});
  const auto result = run_play(request, status.callback);
  ASSERT_TRUE(result) << result.error();

  // The exact phase order, from account check to launch. "Descargando Minecraft (…)" stands for
  // every counter line after the plain one.
  EXPECT_EQ(status.phases(),
            (Strings{"Verificando cuenta...", "Buscando actualizaciones...", "Buscando versión...",
                     "Descargando Minecraft...", "Descargando Minecraft (…)", "Verificando Java...",
                     "Actualizando mods (…)", "Abriendo Minecraft..."}));
  // The last status call must carry fraction 1.0.
  EXPECT_EQ(status.log.calls().back(),
            (std::pair<std::string, float>{"Abriendo Minecraft...", 1.0F}));
  // Raw log rather than phases(), so no line at all comes before the account check.
  EXPECT_EQ(status.log.texts().at(0), "Verificando cuenta...");

  const fs::path game = w.install() / "game";
  // Only wanted files land in the game folder. The server-only s.jar and the off-by-default
  // off.jar are absent.
  EXPECT_EQ(test::files_below(game), PlayWorld::community_files());
  EXPECT_EQ(recorded_installed(w.install() / "pack-state.json"),
            digests_of(PlayWorld::community_files()));
  EXPECT_TRUE(fs::exists(w.install() / "versions/1.20.1/1.20.1.json"));

  // An offline account is still handed back through new_account. Both optional mods are published
  // whatever their default, keyed by their jar path.
  w.shared->with_lock([](SharedFields& s) {
    ASSERT_TRUE(s.new_account);
    EXPECT_EQ(std::get<OfflineAccount>(*s.new_account).name, "Alex");
    Strings optional;
    for (const auto& [path, mod] : s.optional_mods) optional.push_back(path + "=" + mod.name);
    EXPECT_EQ(optional, (Strings{"mods/o.jar=Mod o.jar", "mods/off.jar=Mod off.jar"}));
  });

  auto run = w.game_run();
  ASSERT_TRUE(run) << "the stand-in game never ran";
  EXPECT_EQ(run->working_folder, game);
  // ram_mb 3000 from request() gives -Xmx3000M, and -Xms is half of it, 1500M.
  EXPECT_EQ(run->arguments.at(0), "-Xmx3000M");
  EXPECT_EQ(run->arguments.at(1), "-Xms1500M");
  EXPECT_EQ(run->after("--username"), "Alex");
  EXPECT_EQ(run->after("--gameDir"), game.string());
  EXPECT_EQ(run->after("--userType"), "legacy");
  // Without an event, --server is absent or empty.
  EXPECT_EQ(run->after("--server"), "");
  EXPECT_EQ(test::read_file(w.install() / "last-launch.log"), "game output\n");

  // Unchanged pack and installation: the two pack documents and the two runtime documents.
  const std::string state_before = test::read_file(w.install() / "pack-state.json");
  // Counts are reset so that only the second run's requests are counted.
  w.reset_counts();
  RecordedStatus again(w);
  ASSERT_TRUE(run_play(request, again.callback));
  // Two pack documents plus two game-server requests make four in total, so the identity and event
  // servers saw nothing.
  EXPECT_EQ(w.packs.request_count(), 2u);
  EXPECT_EQ(w.packs.request_count("/pack/pack.toml"), 1u);
  EXPECT_EQ(w.packs.request_count("/pack/index.toml"), 1u);
  EXPECT_EQ(w.game.server().request_count(), 2u);
  EXPECT_EQ(w.request_count(), 4u);
  for (const auto& text : again.log.texts()) {
    EXPECT_EQ(text.find("Actualizando mods"), std::string::npos) << "nothing to download";
  }
  // The state is compared parsed, so the second run left its contents unchanged.
  EXPECT_EQ(read_pack_state(w.install() / "pack-state.json"), *parse_pack_state_opt(state_before));
  ASSERT_TRUE(w.game_run());
}

TEST(Play, MicrosoftRoadRefreshesAnExpiringToken) {
  PlayWorld w;
  RecordedStatus status(w);
  // `before` is taken ahead of the run, so expires_at must fall between the refresh time plus 3600
  // and the end of the run plus 3600.
  const std::uint64_t before = now_secs();
  // Exactly 600 seconds remain, which is on the threshold, so the token is refreshed.
  const auto result = run_play(w.request(expiring_account(now_secs() + 600)), status.callback);
  ASSERT_TRUE(result) << result.error();

  // One refresh with the exact pairs in their order, then the token chain.
  EXPECT_EQ(w.auth.server.request_count(test::k_token_path), 1u);
  // The form body must match this exactly, including the order of its pairs.
  EXPECT_EQ(w.auth.body_of(test::k_token_path),
            form_urlencode({{"grant_type", "refresh_token"},
                            {"client_id", test::k_client_id},
                            {"refresh_token", "old-refresh"},
                            {"scope", "XboxLive.signin offline_access"}}));
  // The chain continues with the "ms-new" token from PlayWorld's default token answer.
  EXPECT_EQ(w.auth.body_of(test::k_xbl_path).find("ms-new") != std::string::npos, true);

  MicrosoftAccount fresh;
  w.shared->with_lock([&](SharedFields& s) {
    ASSERT_TRUE(s.new_account);
    fresh = std::get<MicrosoftAccount>(*s.new_account);
  });
  EXPECT_EQ(fresh.name, "Steve");
  EXPECT_EQ(fresh.uuid, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(fresh.access_token, "mc-token");
  EXPECT_EQ(fresh.refresh_token, "refresh-new");
  EXPECT_GE(fresh.expires_at, before + 3600);
  EXPECT_LE(fresh.expires_at, now_secs() + 3600);

  auto run = w.game_run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->after("--username"), "Steve");
  EXPECT_EQ(run->after("--uuid"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(run->after("--accessToken"), "mc-token");
  EXPECT_EQ(run->after("--userType"), "msa");
}

// An hour left is well above 600 seconds, so no identity, Xbox or game-service request is made at
// all, yet the unchanged account is still handed back.
TEST(Play, AFreshTokenIsUsedUnchangedAndStillHandedBack) {
  PlayWorld w;
  const MicrosoftAccount account = expiring_account(now_secs() + 3600);
  RecordedStatus status(w);
  ASSERT_TRUE(run_play(w.request(account), status.callback));
  EXPECT_EQ(w.auth.server.request_count(), 0u);
  w.shared->with_lock([&](SharedFields& s) {
    ASSERT_TRUE(s.new_account);
    const auto& back = std::get<MicrosoftAccount>(*s.new_account);
    EXPECT_EQ(back.access_token, "old-access");
    EXPECT_EQ(back.expires_at, account.expires_at);
  });
  auto run = w.game_run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->after("--accessToken"), "old-access");
}

TEST(Play, ARefreshWithoutANewRefreshTokenKeepsTheOldOne) {
  PlayWorld w;
  // The answer has no refresh_token, so the old refresh token is kept, while the access token
  // comes from the rest of the token chain.
  w.auth.answer("POST", test::k_token_path, 200, R"({"access_token":"ms-new"})");
  const auto account = account_for_play(expiring_account(0));
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(std::get<MicrosoftAccount>(*account).refresh_token, "old-refresh");
  EXPECT_EQ(std::get<MicrosoftAccount>(*account).access_token, "mc-token");
}

TEST(Play, EventRoadInstallsIntoTheEventsFolderWithItsMemoryAndServer) {
  PlayWorld w;
  w.shared->with_lock([](SharedFields& s) {
    // A stale optional mod is seeded to show that the event run replaces the published list.
    s.optional_mods["old/mod.jar"] = Optional{"x", "", true};
  });
  PlayRequest request = w.request(OfflineAccount{"Alex"});
  request.event_code = test::k_event_code;
  RecordedStatus status(w);
  const auto result = run_play(request, status.callback);
  ASSERT_TRUE(result) << result.error();

  const Strings phases = status.phases();
  // This guard makes the three-element slice below valid.
  ASSERT_GE(phases.size(), 3u);
  EXPECT_EQ(Strings(phases.begin(), phases.begin() + 3),
            (Strings{"Verificando cuenta...", "Verificando código del evento...",
                     "Buscando actualizaciones..."}));
  EXPECT_EQ(nlohmann::json::parse(w.events.requests().at(0).body)["code"], test::k_event_code);

  // An event installs under install/events/<event id>. The community folder and state stay absent,
  // while the game installation stays at the install root.
  const fs::path pack = w.install() / "events" / test::k_event_id;
  EXPECT_EQ(test::files_below(pack / "game"), PlayWorld::event_files());
  EXPECT_EQ(recorded_installed(pack / "pack-state.json"), digests_of(PlayWorld::event_files()));
  EXPECT_FALSE(fs::exists(w.install() / "game"));
  EXPECT_FALSE(fs::exists(w.install() / "pack-state.json"));
  EXPECT_TRUE(fs::exists(w.install() / "versions/1.20.1/1.20.1.json")) << "shared installation";
  EXPECT_FALSE(fs::exists(pack / "versions"));
  // The event pack has no optional mods, so the stale entry is gone.
  w.shared->with_lock([](SharedFields& s) { EXPECT_TRUE(s.optional_mods.empty()); });

  auto run = w.game_run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->working_folder, pack / "game");
  // The event's ram_mb of 2048 overrides the request's 3000, giving -Xmx2048M and half of it,
  // -Xms1024M.
  EXPECT_EQ(run->arguments.at(0), "-Xmx2048M");
  EXPECT_EQ(run->arguments.at(1), "-Xms1024M");
  EXPECT_EQ(run->after("--gameDir"), (pack / "game").string());
  // The event's "play.example:25570" is split at the colon into --server and --port.
  EXPECT_EQ(run->after("--server"), "play.example");
  EXPECT_EQ(run->after("--port"), "25570");
}

TEST(Play, APackWithoutFilesStillStartsTheGameInItsFolder) {
  PlayWorld w;
  test::MetaSpec server_only;
  server_only.side = "server";
  // The only mod is server-only, so nothing is wanted. The state stays empty, yet the game still
  // starts in install/game.
  test::serve_pack(w.packs, "/pack", {{"mods/s.pw.toml", test::meta_toml_text(server_only), true}},
                   {}, "minecraft = \"1.20.1\"\nfabric = \"0.14.22\"\n");
  RecordedStatus status(w);
  const auto result = run_play(w.request(OfflineAccount{"Alex"}), status.callback);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(recorded_installed(w.install() / "pack-state.json").empty());
  auto run = w.game_run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->working_folder, w.install() / "game");
}

// Every failure of the road reaches error_text as its source wrote it, with busy cleared.
TEST(Play, FailureRowsReachTheErrorTextUnchanged) {
  struct Row {
    std::string name;
    Account account = OfflineAccount{"Alex"};
    bool with_event = false;
    // Scripts the failure and gives the text its source produces.
    std::function<std::string(PlayWorld&)> arrange;
    std::function<void(PlayWorld&)> check = nullptr;
    bool autoplay = false;
  };
  // This is computed on each call because every row's PlayWorld sets config() anew.
  const auto token_url = [] { return config().ms_identity + test::k_token_path; };
  // One mod file gone from the server: the downloader's own text for it.
  const auto missing_mod = [](PlayWorld& w) {
    w.packs.serve("/files/a.jar", "gone", "text/plain", 404);
    test::TempDir elsewhere;
    DownloadItem item;
    item.url = w.packs.url("/files/a.jar");
    item.path = elsewhere.path() / "a.jar";
    return download_all({item}, {}).error();
  };
  const Row rows[] = {
      {"token refresh request", expiring_account(0), false,
       [&](PlayWorld& w) {
         w.auth.answer("POST", test::k_token_path, 502, "<html>bad gateway</html>");
         return post_form(token_url(), {}).error();
       }},
      {"refresh answer with an error", expiring_account(0), false,
       [](PlayWorld& w) {
         w.auth.answer("POST", test::k_token_path, 400, R"({"error":"invalid_grant"})");
         return std::string(k_expired);
       },
       [](PlayWorld& w) { EXPECT_EQ(w.request_count(), 1u) << "no further request"; }},
      {"refresh answer with an error of any value", expiring_account(0), false,
       [](PlayWorld& w) {
         // Status 200 still fails, because an "error" key is present even with a null value.
         w.auth.answer("POST", test::k_token_path, 200,
                       R"({"access_token":"ms-new","error":null})");
         return std::string(k_expired);
       },
       [](PlayWorld& w) { EXPECT_EQ(w.request_count(), 1u) << "no further request"; }},
      {"new account from the refresh answer", expiring_account(0), false,
       [](PlayWorld& w) {
         // The refresh succeeds, but XSTS rejects the token, so error_text is whatever
         // login_with_ms_token reports for the same token.
         w.auth.answer("POST", test::k_xsts_path, 401, R"({"XErr":2148916233})");
         return login_with_ms_token(nlohmann::json{{"access_token", "ms-new"}}).error();
       }},
      {"event", OfflineAccount{"Alex"}, true,
       [](PlayWorld& w) {
         w.events.on("POST", "/v1/redeem",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
         return std::string("Código no válido.");
       },
       [](PlayWorld& w) { EXPECT_EQ(w.packs.request_count(), 0u) << "no pack request"; }},
      {"pack", OfflineAccount{"Alex"}, false,
       [](PlayWorld& w) {
         w.packs.serve("/pack/pack.toml", "gone", "text/plain", 404);
         return fetch_pack_info(default_pack_base(), w.install() / "pack-state.json").error();
       }},
      {"installation", OfflineAccount{"Alex"}, false,
       [](PlayWorld& w) {
         w.game.server().serve(test::GameServers::manifest_path(), "down", "text/plain", 500);
         test::TempDir elsewhere;
         // The installation fails on the manifest. The row's check confirms that optional mods
         // were already published before this step.
         return install_game(elsewhere.path(), "1.20.1", "0.14.22", [](auto&&...) {}).error();
       },
       [](PlayWorld& w) {
         w.shared->with_lock([](SharedFields& s) {
           EXPECT_EQ(s.optional_mods.size(), 2u) << "published before the installation";
         });
       }},
      {"synchronisation", OfflineAccount{"Alex"}, false, missing_mod,
       [](PlayWorld& w) { EXPECT_FALSE(fs::exists(w.install() / "pack-state.json")); }},
      {"synchronisation under autoplay, after 30 attempts", OfflineAccount{"Alex"}, false,
       missing_mod,
       [](PlayWorld& w) {
         // The downloader tries each file three times per attempt.
         EXPECT_EQ(w.packs.request_count("/files/a.jar"), 30u * 3u);
         EXPECT_EQ(w.packs.request_count("/pack/pack.toml"), 1u) << "the pack is resolved once";
       },
       true},
      {"launch", OfflineAccount{"Alex"}, false,
       [](PlayWorld& w) {
         // A directory where the launch log goes makes writing the log fail with the system's
         // text.
         fs::create_directories(w.install() / "last-launch.log");
         return std::string("Is a directory");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh world, so scripted failures don't leak between rows.
    PlayWorld w;
    PlayRequest request = w.request(row.account);
    if (row.with_event) request.event_code = test::k_event_code;
    request.autoplay = row.autoplay;
    const std::string expected = row.arrange(w);
    // Requests made while arranging are not counted toward the row's checks.
    w.reset_counts();
    // busy is set beforehand to show that play_thread clears it on failure.
    w.shared->with_lock([](SharedFields& s) { s.busy = true; });
    const int repaints = w.gui->repaints.load();

    // play_thread runs on this thread to its end, so the shared state below is final.
    play_thread(std::move(request));
    w.shared->with_lock([&](SharedFields& s) {
      EXPECT_FALSE(s.busy);
      EXPECT_FALSE(s.game_launched);
      EXPECT_EQ(s.error_text, expected);
      if (std::holds_alternative<MicrosoftAccount>(row.account)) {
        EXPECT_FALSE(s.new_account) << "a failed refresh hands nothing back";
      }
    });
    // At least one repaint must follow the failure, so the GUI shows the error.
    EXPECT_GT(w.gui->repaints.load(), repaints);
    if (row.check) row.check(w);
  }
}

// start_play with HOME and PATH of its own: the folder dialog is a stand-in "zenity" that
// records its call and answers as a cancelled dialog.
class StartPlay : public ::testing::Test {
 protected:
  // HOME and PATH are saved first, so TearDown can put back the values or the absence this process
  // had.
  void SetUp() override {
    for (const char* name : {"HOME", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", w.home().c_str(), 1);
    const fs::path bin = w.home() / "bin";
    // The script writes its arguments to asked_ and exits 1, which start_play treats as a
    // cancelled dialog.
    ASSERT_TRUE(write_file(bin / "zenity", std::string_view("#!/bin/sh\necho \"$@\" > '" +
                                                            asked_.string() + "'\nexit 1\n")));
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + saved_[1].second.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      // A variable that was unset before the test is unset again rather than set to an empty
      // value.
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // Waits for the Play thread to clear busy.
  void wait_until_idle() {
    // Polls every 5 ms for up to 60 s, since start_play returns before its thread ends.
    ASSERT_TRUE(test::eventually(
        [&] { return !w.shared->with_lock([](SharedFields& s) { return s.busy; }); },
        std::chrono::seconds(60), std::chrono::milliseconds(5)))
        << "the Play thread never ended";
  }
  void expect_launched_in(const fs::path& install) {
    w.shared->with_lock([](SharedFields& s) {
      EXPECT_FALSE(s.busy);
      EXPECT_TRUE(s.game_launched);
      EXPECT_EQ(s.error_text, std::nullopt);
      EXPECT_EQ(s.status_text, "Abriendo Minecraft...");
    });
    EXPECT_EQ(test::files_below(install / "game"), PlayWorld::community_files());
    ASSERT_TRUE(w.game_run());
  }

  PlayWorld w;
  // This depends on w, which is declared above it and so constructed first.
  fs::path asked_ = w.home() / "dialog-asked.txt";
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Without an account, start_play changes nothing. The earlier error stays, no dialog opens, no
// settings are written and no server is contacted.
TEST_F(StartPlay, WithoutAnAccountNothingHappens) {
  Settings settings;
  w.shared->with_lock([](SharedFields& s) { s.error_text = "earlier"; });
  start_play(settings, w.shared, w.gui, false);
  w.shared->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.error_text, "earlier");
  });
  EXPECT_FALSE(fs::exists(asked_));
  EXPECT_FALSE(fs::exists(settings_path()));
  EXPECT_EQ(settings.install_dir, std::nullopt);
  EXPECT_EQ(w.request_count(), 0u);
}

TEST_F(StartPlay, NoFolderAsksAndACancelledDialogStoresTheDefault) {
  Settings settings;
  settings.account = OfflineAccount{"Alex"};
  w.shared->with_lock([](SharedFields& s) { s.error_text = "earlier"; });
  start_play(settings, w.shared, w.gui, false);
  w.shared->with_lock([](SharedFields& s) {
    // busy is already true when start_play returns, so the run was started on another thread.
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.error_text, std::nullopt) << "cleared as the run starts";
  });
  EXPECT_NE(test::read_file(asked_).find(settings_folder().string()), std::string::npos)
      << "the dialog opens at the default folder";
  // The cancelled dialog stores the default folder both in the caller's Settings and on disk.
  EXPECT_EQ(settings.install_dir, settings_folder());
  EXPECT_EQ(load_settings().install_dir, settings_folder()) << "saved at once";

  // The snapshot: later changes do not reach the running Play.
  settings.install_dir = w.install();
  settings.account = OfflineAccount{"Other"};
  wait_until_idle();
  expect_launched_in(settings_folder());
}

// Autoplay skips the dialog and leaves both the Settings object and the settings file untouched.
TEST_F(StartPlay, AutoplayUsesTheDefaultFolderWithoutAskingOrStoring) {
  Settings settings;
  settings.account = OfflineAccount{"Alex"};
  start_play(settings, w.shared, w.gui, true);
  wait_until_idle();
  EXPECT_FALSE(fs::exists(asked_));
  EXPECT_EQ(settings.install_dir, std::nullopt);
  EXPECT_FALSE(fs::exists(settings_path()));
  expect_launched_in(settings_folder());
}

TEST_F(StartPlay, AStoredFolderIsUsedWithoutAsking) {
  Settings settings;
  settings.account = OfflineAccount{"Alex"};
  settings.install_dir = w.install();
  start_play(settings, w.shared, w.gui, false);
  wait_until_idle();
  EXPECT_FALSE(fs::exists(asked_));
  EXPECT_FALSE(fs::exists(settings_path()));
  expect_launched_in(w.install());
}

}  // namespace
}  // namespace vantori
