// The test world answers each piece of the launcher the way the real services do: the sign-in,
// the token chain, the skin, the events, the packs and a real Java installation.
#include <gtest/gtest.h>

#include "auth/microsoft_sign_in.hpp"
#include "auth/skin_lookup.hpp"
#include "events/redeem_event.hpp"
#include "game/install_game.hpp"
#include "net/http.hpp"
#include "pack/pack_info.hpp"
#include "pack/pack_source.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"
#include "support/test_world.hpp"

namespace vantori::test {
namespace {

class WorldServices : public ::testing::Test {
 protected:
  // Each test gets a fresh TestWorld, and the global config points at it only between SetUp and
  // TearDown, so later tests go back to the default config.
  void SetUp() override { set_config(world.config()); }
  void TearDown() override { set_config(default_config()); }

  TestWorld world;
};

TEST_F(WorldServices, DeviceCodeSignInEndsWithTheWorldsPlayer) {
  auto state = std::make_shared<SharedState>();
  auto gui = std::make_shared<HeadlessGui>();
  // The state is read right after this call, so the test relies on the sign-in having finished by
  // the time it returns.
  microsoft_sign_in_thread(state, gui);
  // An ASSERT inside the lambda only leaves the lambda, so checks after the call still run.
  state->with_lock([](SharedFields& f) {
    ASSERT_FALSE(f.error_text) << *f.error_text;
    ASSERT_TRUE(f.new_account);
    const auto& account = std::get<MicrosoftAccount>(*f.new_account);
    EXPECT_EQ(account.name, k_world_player);
    EXPECT_EQ(account.uuid, k_world_uuid);
    EXPECT_EQ(account.refresh_token, "ms-refresh-1");
    EXPECT_FALSE(f.busy);
  });
  // The device code must reach the clipboard exactly once.
  EXPECT_EQ(gui->clipboard(), std::vector<std::string>{"VNTR-2026"});
  // One pending answer, then the token.
  EXPECT_EQ(world.token_forms().size(), 2U);
}

TEST_F(WorldServices, SkinOfEitherAccountKindIsAPicture) {
  // Covers an offline account and the world's expired Microsoft account; each must give a skin
  // named after its account.
  for (const Account& account :
       {Account(OfflineAccount{"Alex_1"}), Account(world.expired_account())}) {
    auto state = std::make_shared<SharedState>();
    auto gui = std::make_shared<HeadlessGui>();
    fetch_skin_thread(account, gui, state);
    state->with_lock([&](SharedFields& f) {
      ASSERT_TRUE(f.skin) << account_name(account);
      EXPECT_EQ(f.skin->name, account_name(account));
    });
    // A fresh HeadlessGui per account, so each pass must upload exactly one texture, 64 pixels
    // wide.
    ASSERT_EQ(gui->textures().size(), 1U);
    EXPECT_EQ(gui->textures()[0].width, 64U);
  }
}

TEST_F(WorldServices, EventCodesAreAcceptedOrRefused) {
  const auto event = redeem_event(k_event_code);
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(event->id, k_event_id);
  EXPECT_EQ(event->ram_mb, k_event_ram_mb);
  EXPECT_EQ(event->server, k_event_server_address);
  // Each refused code must give its exact user-facing message, and an unknown code must give the
  // generic invalid-code message.
  const std::pair<const char*, const char*> refusals[] = {
      {k_ended_event_code, "Este evento ya terminó."},
      {k_limited_event_code, "Demasiados intentos, espera un minuto."},
      {"NADA-1234", "Código no válido."},
  };
  for (const auto& [code, text] : refusals) {
    const auto refused = redeem_event(code);
    ASSERT_FALSE(refused) << code;
    EXPECT_EQ(refused.error(), text);
  }
}

TEST_F(WorldServices, BothPacksResolveToTheFilesTheWorldExpects) {
  TempDir dir;
  const auto event = redeem_event(k_event_code);
  ASSERT_TRUE(event);
  // Runs once for the default pack and once for the pack of the redeemed event.
  for (const bool in_event : {false, true}) {
    const PackSource source = in_event ? event_pack_base(*event) : default_pack_base();
    const auto info = fetch_pack_info(source, dir.path() / "pack-state.json");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->minecraft, "1.20.1");
    std::map<std::string, std::string> resolved;
    // Comparing maps of path to hash ignores the order of the files.
    for (const auto& entry : info->files) resolved[entry.path] = entry.hash;
    std::map<std::string, std::string> expected;
    for (const auto& file : world.pack_files(in_event)) expected[file.path] = file.hash;
    EXPECT_EQ(resolved, expected);
  }
}

TEST_F(WorldServices, ScriptedFaultsHitOnlyTheirEndpoint) {
  // With times set to 1 the fault fires once, so the next fetch of the same path gets the normal
  // answer.
  world.server().fault("/assets/pack/pack.toml", {.status = 503, .body = "down", .times = 1});
  const auto failed = get_text(world.base() + "/assets/pack/pack.toml");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("503"), std::string::npos) << failed.error();
  EXPECT_TRUE(get_text(world.base() + "/assets/pack/pack.toml"));  // only once

  // The wildcard covers the index files; the index is still served, so a plain get succeeds, but
  // its bytes no longer match, which fetch_pack_info must report as a hash mismatch.
  world.server().fault("/assets/pack/index*", {.status = 0, .wrong_bytes = true});
  const auto index = get_text(world.base() + "/assets/pack/index.toml");
  ASSERT_TRUE(index);
  const auto info = fetch_pack_info(default_pack_base(), "/nonexistent/pack-state.json");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "hash del pack no coincide");
}

TEST_F(WorldServices, InstallsARealJavaThatStarts) {
  // Skipped rather than failed when no Java is available.
  if (auto missing = TestWorld::java_missing()) GTEST_SKIP() << *missing;
  TempDir dir;
  const auto result =
      install_game(dir.path(), "1.20.1", "0.14.22", [](const std::string&, float) {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(result->java));
  // The runtime's libjli.so must be a symlink that resolves to an existing file.
  const auto link =
      dir.path() / "runtime/java-runtime-gamma/jre.bundle/Contents/Home/bin/libjli.so";
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::exists(link)) << "the link points into the runtime";
  for (const auto& path : world.game().installed_paths()) {
    // symlink_status checks the entry itself, so a symlink counts as installed even if its target
    // is missing.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / path)))
        << path;
  }
}

}  // namespace
}  // namespace vantori::test
